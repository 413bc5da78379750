#pragma once

#include "winmm/backends/TMidiOutBackend.h"

#include <memory>

// Opens and drops every message.
std::unique_ptr<TMidiOutBackend> CreateNoneBackend();
