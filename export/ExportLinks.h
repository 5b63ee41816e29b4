// The export's procedures in the forms the analysis engine calls them
// (analysis/OnlineHooks.h names its procedure variables as the export's
// procedures are named, so the two headers are not read together).
#pragma once
#include <cstdint>
#include <string>

#include "core/Strings.h"

namespace export_links {
void AddWork(StrIn line);
void CountLines(int32_t lines);
void ArrayTags(int32_t rows, int32_t columns, StrIn name);
void LongReal(double x);
void WriteScratch();
}  // namespace export_links

// The analysis engine's columns follow the export settings (separator,
// headers, notation).
void SetAnalysisOptions_Export();
// The analysis-graph export's graph name (without series) and column head,
// for the parametric-plot writers; installed at that module's start.
std::string GraphName_OnlineExportLinks(int32_t graph);
void FunctionHead_OnlineExportLinks(int32_t function, std::string& line);
void InstallOnlineExportLinks_Export();
// Installs them into the analysis engine's variables, and the range of an
// exported trace into the Replay window's trace export.
void InstallLinks_Export();
