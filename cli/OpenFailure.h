#pragma once

// Why a backup could not be opened, in words for the person at the terminal.

#include <string>

#include "engine/archive/ABExtractor.h"

std::string DescribeOpenFailure(const ABExtractor& extractor, const std::string& backup);
