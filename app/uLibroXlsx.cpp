/*
 * Writes an in-memory workbook to an .xlsx file through libxlsxwriter: cells with their number
 * formats and column widths, and chart sheets rebuilt from properties looked up by lower-case path
 * strings. GuardarLibroXlsx has TEscritorXlsx build the book in a temporary file, reads that file
 * back and passes its bytes to EscribirArchivoPorTemporal, so an error while building is raised
 * before the target is reached. A chart property that is absent takes a default given here or
 * leaves the library's own setting.
 */
#include "app/uLibroXlsx.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <unistd.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "model/uCarpetasDeTrabajo.h"
#include "model/uarchivoseguro.h"

namespace fs = std::filesystem;

namespace {

// The stored colours have red in the low byte and the library wants it in the high one, so the
// outer bytes change places: 0x0000FF becomes 0xFF0000.
lxw_color_t rgb(int64_t bgr) {
  const auto c = static_cast<uint32_t>(bgr);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Reads an integer, real or boolean as a double. A null pointer or a value of another type, such
// as text, gives the default d.
double numero(const TValorAuto* v, double d) {
  if (v == nullptr) return d;
  if (const auto* i = std::get_if<int64_t>(v)) return static_cast<double>(*i);
  if (const auto* x = std::get_if<double>(v)) return *x;
  if (const auto* b = std::get_if<bool>(v)) return *b ? 1.0 : 0.0;
  return d;
}
// An absent property and a text both count as false; a number other than zero counts as true.
bool verdadero(const TValorAuto* v) { return v != nullptr && numero(v, 0.0) != 0.0; }
std::string texto(const TValorAuto* v) { return v != nullptr && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : ""; }

// Types without a case of their own are drawn as lines.
uint8_t tipoDeGrafico(int64_t xl) {
  switch (xl) {
    case 76: return LXW_CHART_AREA_STACKED;
    case 74: return LXW_CHART_SCATTER_STRAIGHT_WITH_MARKERS;
    default: return LXW_CHART_LINE;  // 65 line with markers, 4 line
  }
}

uint8_t guion(int64_t estilo) {
  switch (estilo) {
    case 4: return LXW_CHART_LINE_DASH_DASH_DOT;
    case -4118: return LXW_CHART_LINE_DASH_ROUND_DOT;
    case -4115: return LXW_CHART_LINE_DASH_DASH;
    default: return LXW_CHART_LINE_DASH_SOLID;
  }
}

uint8_t marca(int64_t xl) {
  switch (xl) {
    case 2: return LXW_CHART_AXIS_TICK_MARK_INSIDE;
    case 3: return LXW_CHART_AXIS_TICK_MARK_OUTSIDE;
    case 4: return LXW_CHART_AXIS_TICK_MARK_CROSSING;
    case -4142: return LXW_CHART_AXIS_TICK_MARK_NONE;
    default: return LXW_CHART_AXIS_TICK_MARK_DEFAULT;
  }
}

// Draws the major or minor gridlines of an axis when its "has" property is true. The palette index
// counts from 1, so the default 16 reads element 15; an index outside 1 to 56 leaves the colour
// unset and the palette is not read.
void rejilla(lxw_chart_axis* eje, const TLibroEnMemoria::THoja& h, const std::string& pre, bool mayor) {
  const std::string k = mayor ? "majorgridlines" : "minorgridlines";
  const TValorAuto* tiene = h.propiedad(pre + ".has" + k);
  if (!verdadero(tiene)) return;
  lxw_chart_line l{};
  l.width = 0.75f;
  const TValorAuto* ci = h.propiedad(pre + "." + k + ".border.colorindex");
  const auto& paleta = PaletaPorDefecto();
  const int64_t i = static_cast<int64_t>(numero(ci, 16));
  if (i >= 1 && i <= 56) l.color = rgb(paleta[static_cast<size_t>(i - 1)]);
  l.dash_type = guion(static_cast<int64_t>(numero(h.propiedad(pre + "." + k + ".border.linestyle"), 1)));
  if (mayor) {
    chart_axis_major_gridlines_set_visible(eje, LXW_TRUE);
    chart_axis_major_gridlines_set_line(eje, &l);
  } else {
    chart_axis_minor_gridlines_set_visible(eje, LXW_TRUE);
    chart_axis_minor_gridlines_set_line(eje, &l);
  }
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "año" has 4 bytes
// and counts 3.
size_t caracteres(const std::string& t) {
  size_t n = 0;
  for (unsigned char c : t) n += (c & 0xC0) != 0x80;
  return n;
}

// Owns the library's workbook from construction until it is closed. Escribir closes it, so it can
// be called once per object. The book passed in is held by reference and must outlive the writer.
class TEscritorXlsx {
 public:
  TEscritorXlsx(const TLibroEnMemoria& libro, const std::string& archivo) : libro_(libro) {
    lxw_workbook_options o{};
    o.constant_memory = LXW_FALSE;
    wb_ = workbook_new_opt(archivo.c_str(), &o);
    if (wb_ == nullptr) throw std::runtime_error("No se pudo crear el libro " + archivo);
  }
  // Closes the workbook only when Escribir did not get that far, for example after an invalid
  // sheet name raised; closing is also what frees the library's memory.
  ~TEscritorXlsx() {
    if (wb_ != nullptr) workbook_close(wb_);
  }
  void Escribir() {
    // Worksheets first are created in the workbook's order; chart sheets take their place in it.
    for (const auto& h : libro_.hojas) {
      if (h.esGrafico) grafico(h);
      else hoja(h);
    }
    // A workbook file needs at least one sheet, so an empty book gets one with the library's
    // default name.
    if (libro_.hojas.empty()) workbook_add_worksheet(wb_, nullptr);
    const lxw_error e = workbook_close(wb_);
    // workbook_close frees the workbook even when it fails, so the pointer is cleared before the
    // error is raised; otherwise the destructor would close it again.
    wb_ = nullptr;
    if (e != LXW_NO_ERROR) throw std::runtime_error(std::string("No se pudo escribir el libro: ") + lxw_strerror(e));
  }

 private:
  // Returns one shared library format per distinct format string, created at its first use. An
  // empty string gives null, which the write calls take as no format.
  lxw_format* formato(const std::string& f) {
    if (f.empty()) return nullptr;
    auto it = formatos_.find(f);
    if (it != formatos_.end()) return it->second;
    lxw_format* x = workbook_add_format(wb_);
    format_set_num_format(x, f.c_str());
    formatos_[f] = x;
    return x;
  }

  void hoja(const TLibroEnMemoria::THoja& h) {
    lxw_worksheet* ws = workbook_add_worksheet(wb_, h.nombre.c_str());
    // The library returns null for a name it refuses, such as one that is too long or repeated.
    if (ws == nullptr) throw std::runtime_error("Nombre de hoja no válido para el libro: " + h.nombre);
    for (size_t f = 0; f < h.filas.size(); ++f)
      for (size_t c = 0; c < h.filas[f].size(); ++c) {
        const auto& celda = h.filas[f][c];
        const auto fila = static_cast<lxw_row_t>(f);
        const auto col = static_cast<lxw_col_t>(c);
        const TValorCelda& v = celda.valor;
        lxw_format* fmt = formato(celda.formato);
        switch (v.tipo) {
          case TValorCelda::Tipo::Vacio:
            // An empty cell matters to the file only when it carries a format.
            if (fmt != nullptr) worksheet_write_blank(ws, fila, col, fmt);
            break;
          case TValorCelda::Tipo::Texto: worksheet_write_string(ws, fila, col, v.texto.c_str(), fmt); break;
          case TValorCelda::Tipo::Real: worksheet_write_number(ws, fila, col, v.real, fmt); break;
          case TValorCelda::Tipo::Fecha:
            // Without a date format the cell would show the bare serial number.
            worksheet_write_number(ws, fila, col, v.real, fmt ? fmt : formato("yyyy-mm-dd hh:mm"));
            break;
          // The file format stores numbers as doubles, so integers beyond 2^53 may lose their last
          // digits.
          case TValorCelda::Tipo::Entero: worksheet_write_number(ws, fila, col, static_cast<double>(v.entero), fmt); break;
        }
      }
    anchos(ws, h);
  }

  // Each column as wide as its longest shown value plus two characters; a row whose only cell is
  // its first (a sheet's title line) does not widen the first column.
  static void anchos(lxw_worksheet* ws, const TLibroEnMemoria::THoja& h) {
    std::vector<size_t> ancho;
    for (const auto& fila : h.filas) {
      size_t llenas = 0;
      for (const auto& c : fila) llenas += c.valor.tipo != TValorCelda::Tipo::Vacio;
      for (size_t c = 0; c < fila.size(); ++c) {
        // When the only filled cell lies in another column, the cell skipped here is empty, so
        // nothing is lost and the other column still widens.
        if (c == 0 && llenas == 1) continue;
        // Rows may differ in length, so the list grows as needed; a column left at 0 keeps the
        // default width.
        if (ancho.size() <= c) ancho.resize(c + 1, 0);
        ancho[c] = std::max(ancho[c], AnchoFormateado(fila[c].valor, fila[c].formato));
      }
    }
    for (size_t c = 0; c < ancho.size(); ++c)
      if (ancho[c] > 0)
        worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), static_cast<double>(ancho[c] + 2),
                             nullptr);
  }

  // Draws the block fila1 to fila2, columna1 to columna2 of the data sheet: the first row holds
  // the series names, the first column the categories, and each further column is a series. Rows 1
  // to 25 and columns 1 to 3 give categories A2:A25 and two series, B2:B25 and C2:C25, named by B1
  // and C1.
  void grafico(const TLibroEnMemoria::THoja& h) {
    lxw_chartsheet* cs = workbook_add_chartsheet(wb_, h.nombre.c_str());
    if (cs == nullptr) throw std::runtime_error("Nombre de gráfico no válido para el libro: " + h.nombre);
    const int64_t tipo = static_cast<int64_t>(numero(h.propiedad("charttype"), 74));
    lxw_chart* ch = workbook_add_chart(wb_, tipoDeGrafico(tipo));
    const TLibroEnMemoria::THoja* datos = libro_.Hoja(h.hojaDatos);
    // The block's bounds count from 1 and the library's from 0.
    const auto f1 = static_cast<lxw_row_t>(h.fila1 - 1), f2 = static_cast<lxw_row_t>(h.fila2 - 1);
    const auto cx = static_cast<lxw_col_t>(h.columna1 - 1);
    for (int32_t c = h.columna1 + 1; c <= h.columna2; ++c) {
      // Series properties are numbered from 1, so the column after the categories is
      // seriescollection(1).
      const std::string s = "seriescollection(" + std::to_string(c - h.columna1) + ")";
      // The ranges are left null here because the two calls below set them by row and column
      // numbers.
      lxw_chart_series* se = chart_add_series(ch, nullptr, nullptr);
      chart_series_set_categories(se, h.hojaDatos.c_str(), f1 + 1, cx, f2, cx);
      chart_series_set_values(se, h.hojaDatos.c_str(), f1 + 1, static_cast<lxw_col_t>(c - 1), f2, static_cast<lxw_col_t>(c - 1));
      std::string nombre;
      if (const auto* celda = libro_.Celda(h.hojaDatos, h.fila1, c)) nombre = celda->valor.ATexto();
      // A file's chart has one value axis here: a series of the secondary axis says so in its name.
      if (numero(h.propiedad(s + ".axisgroup"), 1) == 2) nombre += " (eje 2)";
      // A list does not move its elements as it grows, so the pointers already given to the
      // library stay valid; a vector would break them.
      names_.push_back(nombre);
      chart_series_set_name(se, names_.back().c_str());
      if (const TValorAuto* col = h.propiedad(s + ".border.color")) {
        lxw_chart_line l{};
        l.color = rgb(static_cast<int64_t>(numero(col, 0)));
        l.width = 1.5f;
        chart_series_set_line(se, &l);
      }
      if (const TValorAuto* col = h.propiedad(s + ".interior.color")) {
        lxw_chart_fill fl{};
        fl.color = rgb(static_cast<int64_t>(numero(col, 0)));
        chart_series_set_fill(se, &fl);
      }
      // Markers do not apply to stacked areas. For the other types the presence of a marker style
      // asks for automatic markers, and a size that is missing or below 2 leaves the library's
      // size.
      if (tipo != 76) {
        if (h.propiedad(s + ".markerstyle") != nullptr) chart_series_set_marker_type(se, LXW_CHART_MARKER_AUTOMATIC);
        const double tam = numero(h.propiedad(s + ".markersize"), 0);
        if (tam >= 2) chart_series_set_marker_size(se, static_cast<uint8_t>(tam));
      }
    }
    (void)datos;
    if (verdadero(h.propiedad("hastitle"))) {
      titulos_.push_back(texto(h.propiedad("charttitle.characters.text")));
      chart_title_set_name(ch, titulos_.back().c_str());
    }
    // In the property paths axes(1) is the category axis and axes(2) the value axis; the titles
    // carry a second index.
    if (verdadero(h.propiedad("axes(2,1).hastitle"))) {
      titulos_.push_back(texto(h.propiedad("axes(2,1).axistitle.characters.text")));
      chart_axis_set_name(ch->y_axis, titulos_.back().c_str());
    }
    if (verdadero(h.propiedad("axes(1,1).hastitle"))) {
      titulos_.push_back(texto(h.propiedad("axes(1,1).axistitle.characters.text")));
      chart_axis_set_name(ch->x_axis, titulos_.back().c_str());
    }
    // A stored limit marked as automatic is ignored, so the axis still scales itself to the data.
    if (h.propiedad("axes(2).minimumscale") && !verdadero(h.propiedad("axes(2).minimumscaleisauto")))
      chart_axis_set_min(ch->y_axis, numero(h.propiedad("axes(2).minimumscale"), 0));
    if (h.propiedad("axes(2).maximumscale") && !verdadero(h.propiedad("axes(2).maximumscaleisauto")))
      chart_axis_set_max(ch->y_axis, numero(h.propiedad("axes(2).maximumscale"), 0));
    if (const std::string f = texto(h.propiedad("axes(2).ticklabels.numberformat")); !f.empty()) {
      formatosEje_.push_back(f);
      chart_axis_set_num_format(ch->y_axis, formatosEje_.back().c_str());
    }
    lxw_chart_axis* x = ch->x_axis;
    // Stacked areas space their labels and tick marks by a number of categories; the other types
    // take numeric limits and units.
    if (tipo != 76) {
      if (h.propiedad("axes(1).minimumscale")) chart_axis_set_min(x, numero(h.propiedad("axes(1).minimumscale"), 0));
      if (h.propiedad("axes(1).maximumscale")) chart_axis_set_max(x, numero(h.propiedad("axes(1).maximumscale"), 0));
      if (h.propiedad("axes(1).majorunit")) chart_axis_set_major_unit(x, numero(h.propiedad("axes(1).majorunit"), 1));
      if (h.propiedad("axes(1).minorunit")) chart_axis_set_minor_unit(x, numero(h.propiedad("axes(1).minorunit"), 1));
    } else {
      if (h.propiedad("axes(1).ticklabelspacing"))
        chart_axis_set_interval_unit(x, static_cast<uint16_t>(numero(h.propiedad("axes(1).ticklabelspacing"), 1)));
      if (h.propiedad("axes(1).tickmarkspacing"))
        chart_axis_set_interval_tick(x, static_cast<uint16_t>(numero(h.propiedad("axes(1).tickmarkspacing"), 1)));
    }
    std::string fx = texto(h.propiedad("axes(1).ticklabels.numberformat"));
    // With no format set for the axis, the first category cell below the header lends its own, so
    // that dates, for instance, read on the axis as they do in the sheet.
    if (fx.empty() && datos != nullptr)
      if (const auto* c = libro_.Celda(h.hojaDatos, h.fila1 + 1, h.columna1)) fx = c->formato;
    if (!fx.empty()) {
      formatosEje_.push_back(fx);
      chart_axis_set_num_format(x, formatosEje_.back().c_str());
    }
    lxw_chart_font fuente{};
    fuente.size = numero(h.propiedad("chartarea.font.size"), 10);
    const double giro = numero(h.propiedad("axes(1).ticklabels.orientation"), 0);
    // Only the category labels are rotated, so they get their own copy of the font.
    lxw_chart_font fuenteX = fuente;
    // The value -4128 means no rotation and must be caught before the clamp, which would turn it
    // into -90. Other angles are limited to -90 to 90, so 120 becomes 90.
    fuenteX.rotation = static_cast<int16_t>(std::clamp(giro == -4128 ? 0.0 : giro, -90.0, 90.0));
    chart_axis_set_num_font(x, &fuenteX);
    chart_axis_set_num_font(ch->y_axis, &fuente);
    chart_legend_set_font(ch, &fuente);
    if (h.propiedad("axes(1).majortickmark"))
      chart_axis_set_major_tick_mark(x, marca(static_cast<int64_t>(numero(h.propiedad("axes(1).majortickmark"), 0))));
    if (h.propiedad("axes(1).minortickmark"))
      chart_axis_set_minor_tick_mark(x, marca(static_cast<int64_t>(numero(h.propiedad("axes(1).minortickmark"), 0))));
    // Keeps the labels at the low end of the plot even where the axis crosses higher up, as with
    // negative values.
    if (numero(h.propiedad("axes(1).ticklabelposition"), 0) == -4134)
      chart_axis_set_label_position(x, LXW_CHART_AXIS_LABEL_POSITION_LOW);
    // Only the category axis takes its gridlines from the properties.
    rejilla(x, h, "axes(1)", true);
    rejilla(x, h, "axes(1)", false);
    if (numero(h.propiedad("plotarea.interior.colorindex"), 0) == 2) {
      lxw_chart_fill blanco{};
      blanco.color = 0xFFFFFF;
      chart_plotarea_set_fill(ch, &blanco);
    }
    if (const TValorAuto* e = h.propiedad("chartarea.border.linestyle")) {
      lxw_chart_line l{};
      l.dash_type = guion(static_cast<int64_t>(numero(e, 1)));
      chart_chartarea_set_line(ch, &l);
    }
    if (const TValorAuto* e = h.propiedad("plotarea.border.linestyle")) {
      lxw_chart_line l{};
      l.dash_type = guion(static_cast<int64_t>(numero(e, 1)));
      chart_plotarea_set_line(ch, &l);
    }
    // The chart was created on the workbook alone; this call puts it on its sheet.
    chartsheet_set_chart(cs, ch);
  }

  const TLibroEnMemoria& libro_;
  // Null once closed, which tells the destructor that nothing is left to do.
  lxw_workbook* wb_ = nullptr;
  // The formats belong to the workbook and go with it; the map holds plain pointers.
  std::map<std::string, lxw_format*> formatos_;
  // libxlsxwriter keeps the pointers until the workbook is closed.
  std::list<std::string> names_, titulos_, formatosEje_;
};

}  // namespace

// Estimates how many characters a cell shows, without applying the whole format: text by its
// characters, a date by the length of its format, and a number by printing it and adding the
// percent sign and the thousands separators.
size_t AnchoFormateado(const TValorCelda& v, const std::string& formato) {
  if (v.tipo == TValorCelda::Tipo::Vacio) return 0;
  if (v.tipo == TValorCelda::Tipo::Texto) return caracteres(v.texto);
  if (v.tipo == TValorCelda::Tipo::Fecha) {
    // The default must match the one TEscritorXlsx::hoja gives to dates without a format, or the
    // column width would not fit them.
    std::string f = formato.empty() ? "yyyy-mm-dd hh:mm" : formato;
    // Quotes and backslashes are format syntax and are not shown: d\/m\/yyyy counts 8.
    std::erase(f, '"');
    std::erase(f, '\\');
    return caracteres(f);
  }
  double x = v.tipo == TValorCelda::Tipo::Entero ? static_cast<double>(v.entero) : v.real;
  // Only the returned length is used, and snprintf gives the full length even when the text is cut
  // to the buffer.
  char b[400];
  if (formato.empty() || formato == "General") {
    const int n = std::snprintf(b, sizeof b, "%.10g", x);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  const bool pct = formato.find('%') != std::string::npos;
  // A percent format shows the value times 100: 0.256 with "0.0%" prints as 25.6, and the sign
  // makes 5 characters.
  if (pct) x *= 100.0;
  int decimales = 0;
  // Counts the digit places right after the first point: "#,##0.00" gives 2.
  if (const size_t p = formato.find('.'); p != std::string::npos)
    for (size_t i = p + 1; i < formato.size() && (formato[i] == '0' || formato[i] == '#'); ++i) ++decimales;
  int n = std::snprintf(b, sizeof b, "%.*f", decimales, x);
  if (n <= 0) return 0;
  size_t w = static_cast<size_t>(n) + (pct ? 1 : 0);
  if (formato.find(',') != std::string::npos) {
    // Integer digits are what remains without the point, the decimals and the minus sign. For
    // 1234567.5 with "#,##0.00", 10 printed characters less 3 leave 7 digits, so (7 - 1) / 3 = 2
    // separators and a width of 12.
    const size_t enteros = static_cast<size_t>(n) - (decimales > 0 ? decimales + 1 : 0) - (x < 0 ? 1 : 0);
    w += enteros > 0 ? (enteros - 1) / 3 : 0;
  }
  return w;
}

void GuardarLibroXlsx(const TLibroEnMemoria& libro, const std::string& archivo) {
  // The process id and the thread's hash tell concurrent saves apart.
  const std::string tmp = (fs::path(CarpetaTmp()) / ("libro_" + std::to_string(::getpid()) + "_" +
                                                     std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())) +
                                                     ".xlsx"))
                              .string();
  // The error code is not tested: if the folder cannot be made, creating the book inside it fails
  // and Escribir raises.
  std::error_code ec;
  fs::create_directories(CarpetaTmp(), ec);
  // Removes the temporary file on every way out, errors included. It is declared before the writer
  // exists, so on an exception the writer's destructor closes the file first and the removal comes
  // after.
  struct TBorrar {
    std::string a;
    ~TBorrar() {
      std::error_code e;
      fs::remove(a, e);
    }
  } borrar{tmp};
  TEscritorXlsx(libro, tmp).Escribir();
  std::ifstream f(tmp, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the stream failed but not at its end, which raises
  // here.
  if (!f.good() && !f.eof()) throw std::runtime_error("No se pudo leer el libro temporal " + tmp);
  EscribirArchivoPorTemporal(archivo, bytes);
}
