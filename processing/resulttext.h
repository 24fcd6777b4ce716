// The plain words for what a processing run did, shared by the window and
// the console mode.
#pragma once

#include "processing/processdata.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimb {

// The folder of an output file's path ("/opt/x" for "/opt/x/METAR.rwx").
std::string folderOf(const std::string& path);

// "METAR.rwx could not be written to /opt/x (Permission denied); the old
// METAR.rwx was left as it was." (or "METAR.rwx was not written." when there
// was no old file)
std::string writeFailureText(const OutputResult& result, std::string_view fileName);

// "<source> holds no station reports; METAR.rwx was left as it was."
// source: "The downloaded text", "The file \"x.txt\"".
std::string noReportsText(std::string_view source);

// "None of the 3 filter codes is in this cycle file; METAR.rwx was left as
// it was." for a filter that keeps no station.
std::string filterKeptNothingText(std::size_t codes);

// "28 (No space left on device)": an errno-style code and its reason.
std::string errorWithReason(int error);

// "METAR.rwx was rewritten in place: its folder /opt/x does not let
// Nimbulator create files."
std::string inPlaceText(const OutputResult& result, std::string_view fileName);

// What is missing of an update, after the sentence it belongs to:
// "; 17Z.TXT was not there yet; 15Z.TXT could not be downloaded (timed out)";
// "" when nothing is.
std::string missingText(const std::vector<std::string>& missing);

// The sentence of an update that wrote METAR.rwx: "Updated 16:55 UTC: 5012
// stations (newest 16:54, oldest 14:58) written to /opt/x/METAR.rwx; 17Z.TXT
// was not there yet". when: "16:55 UTC"; from: "" or " from \"x.txt\"";
// path: as it is to be shown.
std::string updatedText(std::string_view when, std::string_view from, const ProcessResult& result,
                        std::string_view path, const std::vector<std::string>& missing);

} // namespace nimb
