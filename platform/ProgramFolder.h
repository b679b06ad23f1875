#pragma once

// The folder the running program's file is in (where its translations are
// found); empty when the system cannot tell.

#include <filesystem>

std::filesystem::path ProgramFolder();
