#pragma once

// Why a backup could not be opened, in words for the person at the terminal.

#include <string>

#include "engine/EngineError.h"

std::string DescribeOpenFailure(const EngineError& error, const std::string& backup);
