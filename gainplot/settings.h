// The settings file "gbw.cfg": line 1 skipped, then the driver number, the
// base weight and the day count, each followed by the rest of its line.
#pragma once
#include <cstddef>
#include <cstdint>

namespace gainplot {

struct PlotterSettingsRecord {
  std::int16_t DriverNumber;
  double BaseWeight;  // Real6 range and precision
  std::int16_t DayCount;
};

extern PlotterSettingsRecord PlotterSettings;

// Fills PlotterSettings; every value that cannot be read is 0 and a failure
// leaves its code in PendingFileError. Always completes.
void ReadSettings();

// Token conversions, exposed for tests. Each returns false for an invalid
// token (the value is then 0).
bool ConvertIntegerToken(const char* token, std::size_t length, std::int32_t& value);
bool ConvertRealToken(const char* token, std::size_t length, double& value);

}  // namespace gainplot
