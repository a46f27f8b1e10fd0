// SPDX-License-Identifier: GPL-2.0-or-later
// A diary's two files told in words: the settings as read, the days
// recorded, and what keeps gainplot from drawing the chart the diary means,
// each sentence naming its file. The reading is gainplot's own (the diary
// library, the records read as the program reads them), so the words say
// what the program does. `gainchart-csv check` prints them; the page shows
// the same sentences beside the chart.
#pragma once
#include <string>
#include <vector>

#include "diary/diary_format.h"

namespace gaincsv {

constexpr int Weeks = diary::MaxDays / 7;

// A week's row of the table: its last day with a weight, as the CSV has it.
struct WeekRow {
  int week = 0;
  int day = 0;  // 0: no day of the week has a weight
  std::string weight, gain;
};

struct DiaryWords {
  std::vector<std::string> summary;   // what the files hold
  std::vector<std::string> notes;     // where the chart shows other than the diary might suggest
  std::vector<std::string> problems;  // what keeps the chart from being drawn, or spoils it
  WeekRow weeks[Weeks];
};

// The files in the current folder (names ignoring case).
DiaryWords TellDiary();

// `check`: the words on stdout, notes and problems marked; exit 0 when
// there is no problem, 1 when there is one.
int CheckDiary();

}  // namespace gaincsv
