// The width the workbook gives a column: the characters its cells show with their number formats.
#include "app/uLibroXlsx.h"

#include <gtest/gtest.h>

#include <string>

TEST(LibroXlsx, AnchoDeLoQueLaCeldaMuestra) {
  using V = TValorCelda;
  struct Caso {
    V valor;
    const char* formato;
    size_t ancho;
    const char* muestra;  // what a spreadsheet shows
  };
  // A percent format multiplies by 100 before counting: 12.3456 shows as 1234.56%, 8 characters.
  // Width is in characters, not bytes, so "año" is 3. A date without a format is measured with its
  // hour and minutes, and an empty text is 0 even with a number format.
  const Caso casos[] = {
      {V::Real(0.5), "0.00%", 6, "50.00%"},
      {V::Real(12.3456), "0.00%", 8, "1234.56%"},
      {V::Real(0.123), "0%", 3, "12%"},
      {V::Real(-0.05), "0.0%", 5, "-5.0%"},
      {V::Real(1234567.891), "#,##0.00", 12, "1,234,567.89"},
      {V::Real(-1234.5), "#,##0.0", 8, "-1,234.5"},
      {V::Real(999.0), "#,##0", 3, "999"},
      {V::Real(3.14159), "0.000", 5, "3.142"},
      {V::Entero(42), "General", 2, "42"},
      {V::Real(0.1), "", 3, "0.1"},
      {V::Texto("año"), "", 3, "año"},
      {V::Fecha(45000.0), "yyyy-mm-dd", 10, "2023-03-15"},
      {V::Fecha(45000.0), "", 16, "2023-03-15 00:00"},
      {V::Texto(""), "0.00", 0, ""},
  };
  // Only the width is compared; the shown text just explains a failure.
  for (const Caso& c : casos) EXPECT_EQ(AnchoFormateado(c.valor, c.formato), c.ancho) << c.muestra << " con " << c.formato;
}
