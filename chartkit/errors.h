// Kit errors: every misuse of a kit operation is reported here by procedure
// number and error code; the flags decide whether the report is silent,
// shows two lines and waits for Enter, or ends the program.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace chartkit {

constexpr int ProcedureCount = 28;  // valid procedure numbers 0 to 27
constexpr int ErrorCodeCount = 8;   // valid error codes 0 to 7

extern bool ErrorMessages;
extern bool ErrorHalt;
extern std::int16_t LastKitError;  // -1: none since InitGraphic
extern std::array<std::string, ProcedureCount> ProcedureNames;
extern std::array<std::string, ErrorCodeCount> ErrorTexts;
extern std::string ErrorFileTrailer;

void ReportKitError(std::int16_t procedure, std::int16_t code);
void ErrorMessagesOn();
void ErrorMessagesOff();
void ErrorHaltOff();
// Fills the names and texts from "Error.msg", or the defaults without it.
void LoadErrorTexts();

}  // namespace chartkit
