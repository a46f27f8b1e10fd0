// SPDX-License-Identifier: GPL-2.0-or-later
// The start of the kit: the start-up step, the display check, the
// off-screen buffer, every default, and the option operations a program
// uses afterwards.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chartkit/windows.h"

namespace chartkit {

constexpr std::string_view GlyphFileName = "4x6.fon";

constexpr std::string_view FatalDisplayMessage = "Fatal Error: graphics hardware not found or not properly activated";

// Run-time error sites of the graphics start (module 0002, the chart kit).
constexpr std::uint16_t ReadGlyphTableOperation = 0x0010;
constexpr std::uint16_t AllocateOffscreenOperation = 0x0011;

// Program start, before the program's own code: graphics is not active.
void KitStartUp();
// Sets DisplayType; true when a supported adapter was found.
bool DetectDisplay();
// A new 16,384-byte OffscreenBuffer on a 16-byte boundary; an exhausted
// heap ends the program with run-time error 203.
void AllocateOffscreen();
// The program's clean-up: gives the buffer back; drawing that went to it
// goes to the visible screen again.
void ReleaseOffscreen();
// Tests: the allocation behind AllocateOffscreen (the table is copied;
// blocks are given back with std::free); nullptr restores the heap.
struct OffscreenAllocator {
  void* (*allocate)(std::size_t alignment, std::size_t size);
};
void UseOffscreenAllocator(const OffscreenAllocator* allocator);

void InitGraphic();
// InitGraphic's defaults, in the two places of its order where they are
// given (tests start from them too). DefaultAreas: worlds 1 to 4 and
// windows 1 to 16 the whole screen, world 1 and window 1 the only ones
// defined. DefaultModes: the visible screen, world 1 on window 1 (the
// identity transform), ink on, clipping on, aspect 0.44, pixel mode off,
// messages on, captions off and at the top, no kit error, the solid style.
void DefaultAreas();
void DefaultModes();

void ClippingOn();
void CaptionAtTopOn();
void InkOn();
// a = 0 changes nothing; otherwise AspectFactor := |a| x 0.44.
void SetAspectFactor(Real a);

}  // namespace chartkit
