// The date texts on any text: read in the file form, the old day-first form and with the
// separator retry; whatever reads is written in every form and read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "model/ufechas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string texto(reinterpret_cast<const char*>(datos), n);
  for (const TFormatoFechas& formato : {TFormatoFechas::Archivo(), TFormatoFechas::Antiguo()}) {
    try {
      const NReal dt = StrToDateTimeFechaConReintento(texto, formato);
      (void)DateTimeToStrFecha(dt);
      (void)DateTimeToStrFechaCompacta(dt);
      const std::string s = DateTimeToStrSistema(dt, formato);
      (void)StrToDateTimeFecha(s, formato);
      (void)TipoDeDiaDT(dt);
    } catch (const std::exception&) {
    }
    try {
      auto f = TFecha::Create_Str(texto, formato);
      (void)f->AsStr();
    } catch (const std::exception&) {
    }
  }
  // The bytes as a day count.
  if (n >= 8) {
    NReal dt;
    std::memcpy(&dt, datos, 8);
    try {
      (void)DecodificarFecha(dt);
      (void)DateTimeToStrFecha(dt);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
