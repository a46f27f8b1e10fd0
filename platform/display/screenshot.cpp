// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display/screenshot.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/display/scale/scale.h"
#include "platform/runtime/replace_file.h"

namespace platform {
namespace {

int BitDepth(const Screen& screen) {
  if (screen.two_colour) return 1;
  return screen.colours == 256 ? 8 : 4;
}

// One row packed at a fixed depth, leftmost pixel in the high bits: whole
// output bytes by a loop the compiler unrolls, then the row's last part.
template <int Depth, bool TwoColour>
void PackRowAt(const std::uint8_t* in, png_byte* out, int width) {
  constexpr int PerByte = 8 / Depth;
  constexpr unsigned Mask = (1u << Depth) - 1;
  auto index = [](std::uint8_t p) { return TwoColour ? unsigned{p != 0} : (p & Mask); };
  const int whole = width / PerByte;
  for (int i = 0; i < whole; ++i) {
    unsigned byte = 0;
    for (int k = 0; k < PerByte; ++k) byte |= index(in[i * PerByte + k]) << (8 - Depth * (k + 1));
    out[i] = static_cast<png_byte>(byte);
  }
  if (whole * PerByte < width) {
    unsigned byte = 0;
    for (int k = 0; whole * PerByte + k < width; ++k) byte |= index(in[whole * PerByte + k]) << (8 - Depth * (k + 1));
    out[whole] = static_cast<png_byte>(byte);
  }
}

void PackRow(const Screen& screen, int depth, int y, png_byte* out) {
  const std::uint8_t* in = screen.pixels.View().data() + static_cast<std::size_t>(y) * screen.width;
  if (depth == 1) {
    if (screen.two_colour) PackRowAt<1, true>(in, out, screen.width);
    else PackRowAt<1, false>(in, out, screen.width);
  } else if (depth == 4) {
    PackRowAt<4, false>(in, out, screen.width);
  } else {
    PackRowAt<8, false>(in, out, screen.width);
  }
}

struct PngFailure {
  std::jmp_buf jump;
  char message[200];
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  std::longjmp(failure->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: everything with a destructor lives in
// the caller, so nothing is skipped here.
// Rows are packed one at a time into `row`, so the packed image is never
// held whole.
bool EncodePng(std::FILE* file, const Screen& screen, const std::vector<png_color>& palette, std::vector<png_byte>& row,
               int depth, std::string& error) {
  PngFailure failure{};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  if (setjmp(failure.jump)) {
    png_destroy_write_struct(&png, &info);
    error = failure.message;
    return false;
  }
  png_init_io(png, file);
  // A chart is long runs of one colour: matching runs alone is faster than
  // the fastest full search, and the file comes out smaller.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);  // the usual choice for palette images
  png_set_IHDR(png, info, static_cast<png_uint_32>(screen.width), static_cast<png_uint_32>(screen.height), depth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // Pixels per unit run against the pixel's size: a tall pixel (5:12) has
  // more of them across (12) than down (5).
  const bool square = screen.aspect_x <= 0 || screen.aspect_y <= 0;  // no sane aspect given
  const int ax = square ? 1 : screen.aspect_x, ay = square ? 1 : screen.aspect_y;
  const int g = std::gcd(ax, ay);
  png_set_pHYs(png, info, static_cast<png_uint_32>(ay / g), static_cast<png_uint_32>(ax / g), PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < screen.height; ++y) {
    PackRow(screen, depth, y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

const Screen& AspectScreen(const Screen& screen, Screen& out) {
  if (!ScreenUsable(screen)) return screen;
  int w = 0, h = 0;
  display_scale::ShapeOf(screen.width, screen.height, screen.aspect_x, screen.aspect_y, w, h);
  if ((w == screen.width && h == screen.height) || w > MaxScreenSide || h > MaxScreenSide) return screen;
  display_scale::AxisTaps across, down;  // one tap each: nearest neighbour
  display_scale::AxisWeights(screen.width, w, display_scale::ScaleNearest, across);
  display_scale::AxisWeights(screen.height, h, display_scale::ScaleNearest, down);
  const std::span<const std::uint8_t> from = screen.pixels.View();
  std::vector<std::uint8_t>& to = out.pixels.Own();
  to.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  out.width = w;
  out.height = h;
  out.two_colour = screen.two_colour;
  out.foreground = screen.foreground;
  out.aspect_x = out.aspect_y = 1;
  out.colours = screen.colours;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = &from[static_cast<std::size_t>(down.taps[y].source) * screen.width];
    std::uint8_t* row = &to[static_cast<std::size_t>(y) * w];
    for (int x = 0; x < w; ++x) row[x] = in[across.taps[x].source];
  }
  return out;
}

bool WriteScreenshot(const Screen& screen, const std::string& path, std::string& error) {
  if (!ScreenUsable(screen)) {
    error = "the screen has no usable size";
    return false;
  }
  const int depth = BitDepth(screen);
  std::vector<png_color> palette(std::size_t{1} << depth);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const std::uint32_t rgb = ScreenRgb(screen, static_cast<std::uint8_t>(i));
    palette[i] =
        png_color{static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8), static_cast<png_byte>(rgb)};
  }
  const std::size_t row_bytes = (static_cast<std::size_t>(screen.width) * depth + 7) / 8;
  std::vector<png_byte> row(row_bytes);

  // The file is renamed into place: over a device or a folder that would
  // replace the node itself (as root, /dev/full), so only a regular file or
  // nothing may stand at the path.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    return false;
  }
  // A fresh temporary file that no planted file or link can stand in for,
  // renamed into place. Nothing is synced: a screenshot lost to a power
  // cut is made again by the next run, and a disk flush on every run would
  // cost more than the whole headless run (replace_file.h).
  ReplaceOptions options;
  options.links = LinkPolicy::ReplaceName;
  options.owner = OwnerPolicy::KeepWherePermitted;
  options.sync_file = false;
  options.sync_folder = false;
  options.keep_attributes = false;
  options.new_mode = 0666;  // as any output file: the umask decides
  FileReplacement out;
  FileError failure;
  if (!out.Begin(path, options, failure)) {
    error = failure.Reason();
    return false;
  }
  const int fd = ::dup(out.fd());
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!file) {
    error = ErrnoText();
    if (fd >= 0) ::close(fd);
    return false;
  }
  bool ok = EncodePng(file, screen, palette, row, depth, error);
  if (std::fflush(file) != 0 && ok) {
    error = ErrnoText();
    ok = false;
  }
  if (std::fclose(file) != 0 && ok) {
    error = ErrnoText();
    ok = false;
  }
  if (ok && !out.Commit(failure)) {
    error = failure.Reason();
    ok = false;
  }
  return ok;  // a file not put into place is removed with `out`
}

}  // namespace platform
