/*
 * Builds the title and version texts from DAROCK_VERSION at compile time and checks their lengths,
 * so a version that breaks the screen's layout stops the build.
 */
#include "model/layout.h"

namespace darock {

namespace {

constexpr std::string_view kTitle =
    "  darock  --  AM directional antenna monitoring point vector analysis  --  v" DAROCK_VERSION
    " ";
static_assert(kTitle.size() == 80, "the title line fills row 1 exactly");

constexpr std::string_view kVersionText = "darock version " DAROCK_VERSION ", edit date 2026-12-30";
static_assert(kVersionText.size() <= 79, "the version notice must end by column 79");

}  // namespace

// These views point at string literals, so they stay valid for the whole run.
const std::string_view kTitleLine = kTitle;
const std::string_view kVersionNotice = kVersionText;
const std::string_view kVersion = DAROCK_VERSION;

}  // namespace darock
