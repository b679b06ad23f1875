#pragma once

// Hex text to bytes. Every byte that is not a hex digit is skipped, pairs of
// digits form across skipped bytes, and a final unpaired digit is dropped.

#include <string>
#include <string_view>

std::string HexDecode(std::string_view text);
