// Saving a workbook held in memory as an .xlsx file (libxlsxwriter): worksheets with their values
// and number formats, chart sheets with the chart members a file can carry.
#pragma once

#include <string>

#include "postproc/uExcelFile.h"

// Written through a temporary file, then through the one write helper onto archivo.
void GuardarLibroXlsx(const TLibroEnMemoria& libro, const std::string& archivo);
