// The meal diaries: full (with foods), summary, and insulin-only. Each appends its lines below
// what the list holds and returns the title and print positions it sets.
#pragma once

#include "report/Report.h"

enum class DiaryKind { Full, Summary, Insulin };

ReportOutput DisplayDiary(const ReportContext& context, ReportSink& list, DiaryKind kind);

// The title block printed at the top of each page: "Meal Diary" (or "Insulin Diary"), the
// database path, the date range, "Printed - " and the time, and two empty lines.
QString DiaryTitle(DiaryKind kind, const ReportContext& context);
