// The address-run decoders a test runs: the plain one everywhere, and the
// two-pass one wherever this processor has its instructions, fast or not;
// says once when it is left out.
#pragma once

#include <cstdio>
#include <vector>

#include "link/address_runs.h"

inline std::vector<address_decoder> address_decoders() {
  if (present_address_decoder() == address_decoder::two_pass)
    return {address_decoder::plain, address_decoder::two_pass};
  static bool told = false;
  if (!told) printf("The two-pass address decoder is left out: this processor lacks it; the plain one is tested.\n");
  told = true;
  return {address_decoder::plain};
}

inline const char* decoder_name(address_decoder d) { return d == address_decoder::plain ? "plain" : "two-pass"; }
