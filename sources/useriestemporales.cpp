/*
 * Loads a text file of time series into memory, one vector per series and set, and offers views of
 * the set currently selected. Lector delivers counted lines and Palabras splits each into words;
 * leer consumes them in the fixed order of the format, so each read depends on the ones before it.
 * Once the text is in, the cycle's origin and phase are derived, the names are split by mark and
 * set 1 is selected. The sets own the vectors, while the selection lists hold plain pointers into
 * them and are rebuilt whenever a series is added.
 */
#include "sources/useriestemporales.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <istream>
#include <string_view>

#include "model/uauxiliares.h"
#include "model/ufechas.h"

namespace {

// Records may not reach beyond the calendar (year 9999).
constexpr NReal kMaxDiasDeRegistro = 3.0e6;
// The longest line of a series file (a line holds one sample of every series).
constexpr size_t kMaxBytesLinea = size_t{1} << 20;

// Words of one line, separated by runs of tabs, blanks, commas or semicolons.
class Palabras {
 public:
  // Only a view of the line is kept: the words are valid until the text behind it changes, which
  // for a Lector means until its next linea().
  explicit Palabras(std::string_view s) : s_(s) {}
  // The next word; empty when the line is exhausted.
  std::string_view siguiente() {
    // The explicit length 6 counts the separators. A run counts as one, so "1,,2" yields two words
    // and an empty field goes unnoticed.
    constexpr std::string_view sep("\t\r\n ,;", 6);
    const size_t i = s_.find_first_not_of(sep, p_);
    if (i == std::string_view::npos) {
      p_ = s_.size();
      return {};
    }
    size_t j = s_.find_first_of(sep, i);
    if (j == std::string_view::npos) j = s_.size();
    p_ = j;
    return s_.substr(i, j - i);
  }
  // The short message never reaches the caller of leer, which turns it into an ESeriesDeDatos with
  // the line number.
  int32_t entero() {
    const std::string_view w = siguiente();
    int32_t v = 0;
    if (w.empty() || !TryStrToIntDecimal(w, v)) throw std::runtime_error("entero");
    return v;
  }
  NReal real() {
    const std::string_view w = siguiente();
    if (w.empty()) throw std::runtime_error("real");
    return evalStrToNReal(std::string(w));
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
};

// Keeps references to the stream and the file name, so both must outlive it. There is a single
// line buffer, overwritten by each call to linea().
class Lector {
 public:
  Lector(std::istream& f, const std::string& archivo) : f_(f), archivo_(archivo) {}
  // The next line (without its line end); ends early: an error at the line that was wanted.
  // Lines are read up to kMaxBytesLinea: a file without line ends (a device, a damaged file)
  // takes no more memory than that.
  const std::string& linea() {
    // Counted before reading, so that an error names the line that was wanted.
    ++n_;
    l_.clear();
    bool alguno = false;
    // Characters are taken straight from the buffer, which leaves the stream's state untouched;
    // that is why eofbit is set by hand below. A stream already at its end or failed gives a null
    // buffer and ends as a missing line.
    std::streambuf* b = f_.good() ? f_.rdbuf() : nullptr;
    for (;;) {
      const int c = b != nullptr ? b->sbumpc() : std::char_traits<char>::eof();
      if (c == std::char_traits<char>::eof()) {
        f_.setstate(std::ios::eofbit);
        break;
      }
      // Tells an empty line, which is valid, from the end of the file. A last line without a line
      // end is still accepted.
      alguno = true;
      if (c == '\n') break;
      if (l_.size() >= kMaxBytesLinea)
        throw ESeriesDeDatos("Error leyendo línea: " + std::to_string(n_) + ", archivo: " + archivo_ +
                                 ": la línea tiene más de " + std::to_string(kMaxBytesLinea) + " bytes",
                             archivo_, n_);
      l_.push_back(static_cast<char>(c));
    }
    if (!alguno) falla();
    // The file is opened in binary mode, so the carriage return of a Windows line end arrives here
    // as data.
    if (!l_.empty() && l_.back() == '\r') l_.pop_back();
    return l_;
  }
  std::string& actual() { return l_; }
  [[noreturn]] void falla() const {
    throw ESeriesDeDatos("Error leyendo línea: " + std::to_string(n_) + ", archivo: " + archivo_, archivo_, n_);
  }
  int32_t numero() const { return n_; }

 private:
  std::istream& f_;
  const std::string& archivo_;
  std::string l_;
  int32_t n_ = 0;
};

}  // namespace

TSeriesDeDatos::TSeriesDeDatos(const std::string& archivo) : nombreArchivo(archivo) {
  std::ifstream f(archivo, std::ios::binary);
  if (!f) throw ESeriesDeDatos("No puedo abrir el archivo: " + archivo, archivo, 0);
  leer(f);
}

TSeriesDeDatos::TSeriesDeDatos(std::istream& entrada, const std::string& archivo) : nombreArchivo(archivo) {
  leer(entrada);
}

TSeriesDeDatos::~TSeriesDeDatos() = default;

// A failure at any point of the text leaves as ESeriesDeDatos with the current line; the
// constructor then throws and no half-read object remains.
void TSeriesDeDatos::leer(std::istream& entrada) {
  Lector L(entrada, nombreArchivo);
  try {
    // Header, or the number of series.
    std::string& primera = L.actual();
    L.linea();
    QuitarNoImprimiblesAlInicio(primera);
    Palabras p(primera);
    // With "VERSION_FORMATO_SERIES 3" the number of series is on the next line, and p must be
    // rebuilt because that read replaces the buffer it views. With version 0 the number follows on
    // the same line, and without the header word it is the first word of the file.
    if (primera.find("VERSION_FORMATO_SERIES") != std::string::npos) {
      p.siguiente();
      VersionFormatoSeries = p.entero();
      if (VersionFormatoSeries > 0) p = Palabras(L.linea());
    } else {
      VersionFormatoSeries = 0;
    }
    NSeriesArchivo = p.entero();
    if (NSeriesArchivo < 0) L.falla();

    Palabras fecha(L.linea());
    anioIni = fecha.entero();
    mesIni = fecha.entero();
    diaIni = fecha.entero();
    horaIni = fecha.entero();
    minutoIni = fecha.entero();
    segundoIni = fecha.entero();
    dtInicioAnio = EncodeDate(anioIni, 1, 1);
    dtInicioDia = EncodeDate(anioIni, mesIni, diaIni);
    dtPrimeraMuestra = dtInicioDia + EncodeTime(horaIni, minutoIni, segundoIni);

    PeriodoDeMuestreo_horas = Palabras(L.linea()).real();
    // The negated comparison also refuses a NaN. Both limits are in days: hourly samples reach
    // 3.0e6 days at 72 million points.
    if (!(PeriodoDeMuestreo_horas > 0.0) || PeriodoDeMuestreo_horas / 24.0 > kMaxDiasDeRegistro) L.falla();
    NPuntosPorSerie = Palabras(L.linea()).entero();
    if (NPuntosPorSerie < 0 || static_cast<NReal>(NPuntosPorSerie) * PeriodoDeMuestreo_horas / 24.0 > kMaxDiasDeRegistro)
      L.falla();
    NPuntosPorCiclo = Palabras(L.linea()).real();
    if (!std::isfinite(NPuntosPorCiclo) || NPuntosPorCiclo < 0.0 || NPuntosPorCiclo > 2.0e9) L.falla();
    NConjuntos = 1;
    if (VersionFormatoSeries >= 3) {
      NConjuntos = Palabras(L.linea()).entero();
      if (NConjuntos < 1) L.falla();
    }
    // Every series has a name (at least one character) in what is left of the file: a count beyond
    // that is refused before anything is allocated for it; the samples must fit in memory.
    const std::streampos aqui = entrada.tellg();
    // A stream that cannot tell its size still gets no count beyond any real file's.
    if (aqui == std::streampos(-1) && static_cast<uint64_t>(NSeriesArchivo) > (uint64_t{1} << 24))
      throw ESeriesDeDatos("Error leyendo línea: " + std::to_string(L.numero()) + ", archivo: " + nombreArchivo + ": " +
                               std::to_string(NSeriesArchivo) + " series no caben en el archivo",
                           nombreArchivo, L.numero());
    // Measures what is left by jumping to the end, then returns to the same position so that
    // reading goes on undisturbed.
    if (aqui != std::streampos(-1)) {
      entrada.seekg(0, std::ios::end);
      const std::streampos fin = entrada.tellg();
      entrada.seekg(aqui);
      const uint64_t quedan = fin >= aqui ? static_cast<uint64_t>(fin - aqui) : 0;
      if (static_cast<uint64_t>(NSeriesArchivo) > quedan)
        throw ESeriesDeDatos("Error leyendo línea: " + std::to_string(L.numero()) + ", archivo: " + nombreArchivo +
                                 ": " + std::to_string(NSeriesArchivo) + " series no caben en los " +
                                 std::to_string(quedan) + " bytes que quedan del archivo",
                             nombreArchivo, L.numero());
      // Every sample is written with at least one character too: a large count beyond what is
      // left is refused before its memory is taken (small files fail where their text ends).
      const uint64_t muestras = BytesDe({static_cast<uint64_t>(NSeriesArchivo),
                                         static_cast<uint64_t>(std::max<int32_t>(NPuntosPorSerie, 0)),
                                         static_cast<uint64_t>(NConjuntos)});
      if (muestras > quedan && muestras > (uint64_t{1} << 24))
        throw ESeriesDeDatos("Error leyendo línea: " + std::to_string(L.numero()) + ", archivo: " + nombreArchivo +
                                 ": " + std::to_string(muestras) + " muestras no caben en los " +
                                 std::to_string(quedan) + " bytes que quedan del archivo",
                             nombreArchivo, L.numero());
    }
    ExigirMemoria(BytesDe({static_cast<uint64_t>(NSeriesArchivo), static_cast<uint64_t>(std::max<int32_t>(NPuntosPorSerie, 0)),
                           static_cast<uint64_t>(NConjuntos), sizeof(NReal)}),
                  "Series de datos, archivo: " + nombreArchivo + ", " + std::to_string(NSeriesArchivo) + " series de " +
                      std::to_string(NPuntosPorSerie) + " puntos");
    // Series start unmarked, which is what files before version 1 and marks lines that are too
    // short rely on. The marks go by position: "x.x" with four series gives 1, 0, 1, 0.
    marcas.assign(static_cast<size_t>(NSeriesArchivo), 0);
    if (VersionFormatoSeries >= 1) {
      const std::string& m = L.linea();
      for (size_t k = 0; k < marcas.size() && k < m.size(); ++k) marcas[k] = m[k] == 'x' ? 1 : 0;
    }

    const size_t ns = static_cast<size_t>(NSeriesArchivo);
    std::vector<std::vector<NReal>> valores;
    for (int32_t s = 0; s < NConjuntos; ++s) {
      // From version 3 each set is preceded by two lines whose content is not used; they must
      // still be consumed to stay in step.
      if (VersionFormatoSeries >= 3) {
        L.linea();
        L.linea();
      }
      // Each set repeats the line of names, but only those of the first set are kept.
      Palabras nombres(L.linea());
      if (s == 0) {
        nombresSeries.clear();
        for (size_t j = 0; j < ns; ++j) {
          const std::string_view w = nombres.siguiente();
          if (w.empty()) L.falla();  // fewer names than series
          nombresSeries.emplace_back(w);
        }
        valores.assign(ns, {});
      }
      // Clearing keeps the capacity, so later sets reuse the memory of the first.
      for (auto& v : valores) v.clear();
      for (int32_t k = 0; k < NPuntosPorSerie; ++k) {
        Palabras d(L.linea());
        d.real();  // a time or counter column
        for (size_t j = 0; j < ns; ++j) valores[j].push_back(d.real());
      }
      std::vector<std::unique_ptr<TVectR>> conjunto;
      conjunto.reserve(ns);
      // The text runs by sample and the storage by series, so the columns are gathered first.
      // TVectR counts from 1, hence k + 1.
      for (size_t j = 0; j < ns; ++j) {
        auto v = std::make_unique<TVectR>(NPuntosPorSerie);
        for (int32_t k = 0; k < NPuntosPorSerie; ++k) (*v)[k + 1] = valores[j][static_cast<size_t>(k)];
        conjunto.push_back(std::move(v));
      }
      conjuntos.push_back(std::move(conjunto));
    }
  } catch (const ESeriesDeDatos&) {
    // These errors already carry their file and line; passing them on unchanged keeps their more
    // precise message.
    throw;
  } catch (const std::exception&) {
    L.falla();
  }
  calcularFechas();
  separarPorMarcas();
  SeleccionarConjunto(1);
}

// A cycle of about one day is measured from midnight of the first day, other cycles of at least
// 0.9 days from 1 January, and shorter ones from the first sample. With 24 hourly points per cycle
// and a first sample at 06:00 the phase is 0.25. The phase counts whole cycles too: a 7-day cycle
// starting on 15 January gives 14 / 7 = 2. A cycle of 0 points takes the last branch, so there is
// no division by zero.
void TSeriesDeDatos::calcularFechas() {
  dtMuestraDias = PeriodoDeMuestreo_horas / 24.0;
  duracionCicloDias = dtMuestraDias * NPuntosPorCiclo;
  if (duracionCicloDias >= 0.9) {
    dtOrigenCiclo = std::abs(duracionCicloDias - 1.0) < 0.1 ? dtInicioDia : dtInicioAnio;
    faseInicial = (dtPrimeraMuestra - dtOrigenCiclo) / duracionCicloDias;
  } else {
    dtOrigenCiclo = dtPrimeraMuestra;
    faseInicial = 0.0;
  }
}

// Keeps the file's order within each group, as SeleccionarConjunto does with the pointers, so a
// name and its series share the same index.
void TSeriesDeDatos::separarPorMarcas() {
  nombresSinMarca.clear();
  nombresMarcadas.clear();
  for (size_t j = 0; j < nombresSeries.size(); ++j) (marcas[j] ? nombresMarcadas : nombresSinMarca).push_back(nombresSeries[j]);
  nSeriesSinMarca = static_cast<int32_t>(nombresSinMarca.size());
  nSeriesMarcadas = static_cast<int32_t>(nombresMarcadas.size());
}

// k counts from 1. The lists are rebuilt from the owning set and must not be used to free
// anything.
void TSeriesDeDatos::SeleccionarConjunto(int32_t k) {
  if (k < 1 || k > static_cast<int32_t>(conjuntos.size()))
    throw std::out_of_range("TSeriesDeDatos.SeleccionarConjunto: conjunto " + std::to_string(k) + " inexistente en " +
                            nombreArchivo);
  conjuntoActual = k;
  seriesConjuntoActual.clear();
  seriesSinMarca.clear();
  seriesMarcadas.clear();
  const auto& c = conjuntos[static_cast<size_t>(k - 1)];
  for (size_t j = 0; j < c.size(); ++j) {
    seriesConjuntoActual.push_back(c[j].get());
    (marcas[j] ? seriesMarcadas : seriesSinMarca).push_back(c[j].get());
  }
}

// The series is added to every set so that all keep the same number of columns. A set without a
// source vector, because the list is null, too short or has a null entry, gets a new one of
// NPuntosPorSerie entries; otherwise the source is copied.
void TSeriesDeDatos::AgregarSerie(const std::string& nombre, const std::vector<const TVectR*>* series, bool marca) {
  for (size_t s = 0; s < conjuntos.size(); ++s) {
    const TVectR* origen = series != nullptr && s < series->size() ? (*series)[s] : nullptr;
    conjuntos[s].push_back(origen != nullptr ? std::make_unique<TVectR>(*origen)
                                             : std::make_unique<TVectR>(NPuntosPorSerie));
  }
  marcas.push_back(marca ? 1 : 0);
  nombresSeries.push_back(nombre);
  ++NSeriesArchivo;
  // Names, marks and sets must all have grown before this point, since both calls walk them by the
  // same index. Set 1 is left selected, whichever was before.
  separarPorMarcas();
  SeleccionarConjunto(1);
}

// k counts from 0, unlike the sets. Asking beyond the end creates the series in between: with
// three series, k = 5 adds sa_3, sa_4 and sa_5. The reference stays valid when more series are
// added, because each vector is held by its own pointer.
TVectR& TSeriesDeDatos::GetSerie(int32_t k) {
  if (k < 0) throw std::out_of_range("TSeriesDeDatos.GetSerie: serie " + std::to_string(k) + " en " + nombreArchivo);
  while (k >= NSeriesArchivo) AgregarSerie("sa_" + std::to_string(NSeriesArchivo), nullptr, false);
  return *seriesConjuntoActual[static_cast<size_t>(k)];
}
