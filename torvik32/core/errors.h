// Texts of the engine error codes and of the format codes ("Unknown" for a
// code outside the table).
#pragma once

#include <cstdint>

#include "torvik32.h"

namespace torvik {

const char* errorShortText(int32_t code);
const char* errorLongText(int32_t code);
const char* formatShortText(int32_t code);
const char* formatLongText(int32_t code);

}  // namespace torvik
