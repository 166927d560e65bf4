/*
 * Reads the records of a RAW network file and turns them into admittance terms and bus injections.
 * The constructors take their fields in file order through TCamposRaw, whose failures go to
 * TLectorRaw::Error with file, line and field. ConectarBarras then resolves bus numbers into bus
 * objects, and cargue_MY adds each active element to the matrix of the shared sala or to its bus.
 * Joining must come before stamping, since activo is false without the bus pointers, and buses
 * must be stamped before loads and generators, because a bus clears its injections first.
 */
#include "loadflow/uactoresflucar.h"

#include <cmath>
#include <istream>
#include <numbers>
#include <stdexcept>

#include "loadflow/usalaflucar.h"
#include "model/uauxiliares.h"
#include "model/ucosa.h"
#include "numerics/xmatdefs.h"

std::string TLectorRaw::Linea() {
  std::string s;
  if (fin) return {};
  // The count rises before the read, so an error raised on reaching the end cites the line after
  // the last one; further calls return empty text and leave the count alone.
  ++nLinea;
  if (!std::getline(f_, s)) {
    fin = true;
    return {};
  }
  // A line is read whole, but a binary file without line ends is not held in memory.
  if (s.size() > kLargoMaximoLinea) Error("línea de " + std::to_string(s.size()) + " caracteres, más de los " +
                                          std::to_string(kLargoMaximoLinea) + " que admite el lector");
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

void TLectorRaw::Error(const std::string& mensaje, const std::string& campo, int32_t linea) const {
  // A line number of 0 or less stands for the line read last; records that span several lines pass
  // their own.
  if (linea <= 0) linea = nLinea;
  throw EErrorDeLectura("Archivo RAW " + archivo + ", línea " + std::to_string(linea) +
                            (campo.empty() ? std::string() : ", campo " + campo) + ": " + mensaje,
                        archivo, linea, campo);
}

std::string TCamposRaw::palabra(const std::string& campo, bool conBlancos) {
  std::string p = conBlancos ? NextPalSinBlancos(l_) : NextPal(l_);
  // An empty word is refused only when nothing else remains on the line; with text still behind
  // it, the empty word goes back to the caller. The message tells a finished file from a short
  // line.
  if (p.empty() && Trim(l_).empty())
    f_.Error(f_.fin ? "el archivo termina antes de este campo" : "falta el campo: la línea termina antes", campo);
  return p;
}

int32_t TCamposRaw::Int(const std::string& campo) {
  const std::string p = palabra(campo, false);
  int32_t v = 0;
  if (!TryStrToIntDecimal(p, v)) f_.Error("'" + p + "' no es un valor entero válido", campo);
  return v;
}

double TCamposRaw::Real(const std::string& campo) {
  const std::string p = palabra(campo, false);
  double v = 0;
  try {
    v = evalStrToNReal(p);
  } catch (const std::exception& e) {
    // Whatever the evaluator throws is raised again as a reading error, so that the user gets the
    // file, line and field as well as the cause.
    f_.Error(e.what(), campo);
  }
  // Infinities and NaN stop here, before they can spread through the admittances.
  if (!std::isfinite(v)) f_.Error("'" + p + "' no es un número finito", campo);
  return v;
}

std::string TCamposRaw::Texto(const std::string& campo) { return palabra(campo, true); }

// Unlike the named readers this one accepts a missing word, which suits an optional field such as
// the revision.
std::string TCamposRaw::Palabra() { return NextPal(l_); }

// Separators alone do not count as text, so a line that ends in a spare comma has no fields left.
bool TCamposRaw::QuedaTexto() const { return l_.find_first_not_of(" \t\r\n,;") != std::string::npos; }

namespace {
double gradosARad(double g) { return g / 180.0 * std::numbers::pi; }
// Adds the two-port m between the buses of indices i and j to the admittance matrix Y.
void EstamparCuadripolo(TSistema& Y, int32_t i, int32_t j, const TCuadripolo& m) {
  Y.SumarCoef(i, i, m.yii);
  Y.SumarCoef(i, j, m.yij);
  Y.SumarCoef(j, i, m.yji);
  Y.SumarCoef(j, j, m.yjj);
}
}  // namespace

// ---- buses and joining ----------------------------------------------------------------------

void TBarra::LimpiarInyecciones() { Pneta = Qneta = Qgen = Qmin = Qmax = 0.0; }

void TActorMonoBarra::ConectarBarras() { barra = sala->Unir(this, I); }
// The pointer is tested first, so an element with no joined bus counts as inactive and its
// cargue_MY adds nothing.
bool TActorMonoBarra::activo() const { return barra && barra->activo(); }

void TActorBiBarra::ConectarBarras() {
  barraI = sala->Unir(this, I);
  barraJ = sala->Unir(this, J);
}
bool TActorBiBarra::activo() const { return barraI && barraJ && barraI->activo() && barraJ->activo(); }

void TActorTriBarra::ConectarBarras() {
  barraI = sala->Unir(this, I);
  barraJ = sala->Unir(this, J);
  // K = 0 means two windings: barraK stays null and activo then looks at the other two buses only.
  barraK = K == 0 ? nullptr : sala->Unir(this, K);
}
bool TActorTriBarra::activo() const {
  return barraI && barraJ && barraI->activo() && barraJ->activo() && (!barraK || barraK->activo());
}

// ---- reading ---------------------------------------------------------------------------------

TRaw_CaseIdentification::TRaw_CaseIdentification(TSalaFlucar& s, TLectorRaw& f) : TActorDato(s) {
  TCamposRaw c(f);
  IC = c.Int("IC");
  SBASE = c.Real("SBASE");
  const std::string rev = c.Palabra();
  int32_t v = 0;
  // A revision that is absent or not an integer is taken as 26, which selects the older layouts in
  // the code that tests the revision.
  REV = TryStrToIntDecimal(rev, v) ? v : 26;
  titulo1 = f.Linea();
  titulo2 = f.Linea();
  if (f.fin) f.Error("el archivo termina antes de las dos líneas de título del caso");
}

TRaw_Bus::TRaw_Bus(TSalaFlucar& s, TLectorRaw& f) : TBarra(s) {
  TCamposRaw c(f);
  I = c.Int("I");
  // I = 0 ends the reading of the record here, so a closing line is not refused for lacking the
  // other fields. The element constructors below do the same, and their caller can tell such a
  // record by its I.
  if (I == 0) return;
  NAME = c.Texto("NAME").substr(0, 8);
  BASKV = c.Real("BASKV");
  IDE = std::abs(c.Int("IDE"));
  // Fields are consumed from left to right, so the order of these calls is the file's layout.
  // Below revision 32 the line includes GL and BL and has OWNER last; from 32 on OWNER comes
  // before VM.
  if (s.revisionRaw < 32) {
    GL = c.Real("GL");
    BL = c.Real("BL");
    AREA = c.Int("AREA");
    ZONE = c.Int("ZONE");
    VM = c.Real("VM");
    VA = c.Real("VA");
    OWNER = c.Int("OWNER");
  } else {
    AREA = c.Int("AREA");
    ZONE = c.Int("ZONE");
    OWNER = c.Int("OWNER");
    VM = c.Real("VM");
    VA = c.Real("VA");
  }
  // The file's code and tipo number the kinds differently: IDE 3 becomes tipo 1 and IDE 1 becomes
  // tipo 2. Code that changes one must change the other, as TRaw_SwitcheShunt::cargue_MY does.
  switch (IDE) {
    case 1: tipo = 2; break;
    case 2: tipo = 3; break;
    case 3: tipo = 1; break;
    case 4: tipo = 4; break;
    default: f.Error("leer_barras_raw; tipo IDE desconocido:" + std::to_string(IDE), "IDE");
  }
}

TRaw_Load::TRaw_Load(TSalaFlucar& s, TLectorRaw& f) : TActorMonoBarra(s) {
  TCamposRaw c(f);
  I = c.Int("I");
  if (I == 0) return;
  ID = c.Texto("ID");
  STATUS = c.Int("STATUS");
  AREA = c.Int("AREA");
  ZONE = c.Int("ZONE");
  PL = c.Real("PL");
  QL = c.Real("QL");
  IP = c.Real("IP");
  IQ = c.Real("IQ");
  YP = c.Real("YP");
  YQ = c.Real("YQ");
  OWNER = c.Int("OWNER");
  // Files without the field scale every load: the demand reaches the network.
  SCALE = s.revisionRaw >= 32 ? c.Int("SCALE") : 1;
  // A load with PL = 50 and QL = 10 gives 0.2; with PL = 0 the ratio is set to 0 to avoid the
  // division.
  razonQP = PL != 0.0 ? QL / PL : 0.0;
  participacion = 1.0;
}

TRaw_FixedShunt::TRaw_FixedShunt(TSalaFlucar& s, TLectorRaw& f) : TActorMonoBarra(s) {
  TCamposRaw c(f);
  I = c.Int("I");
  if (I == 0) return;
  ID = c.Texto("ID");
  STATUS = c.Int("STATUS");
  GL = c.Real("GL");
  BL = c.Real("BL");
}

TRaw_Generator::TRaw_Generator(TSalaFlucar& s, TLectorRaw& f) : TActorMonoBarra(s) {
  TCamposRaw c(f);
  I = c.Int("I");
  if (I == 0) return;
  ID = c.Texto("ID");
  PG = c.Real("PG");
  QG = c.Real("QG");
  QT = c.Real("QT");
  QB = c.Real("QB");
  VS = c.Real("VS");
  IREG = c.Int("IREG");
  MBASE = c.Real("MBASE");
  ZR = c.Real("ZR");
  ZX = c.Real("ZX");
  RT = c.Real("RT");
  XT = c.Real("XT");
  GTAP = c.Real("GTAP");
  STAT = c.Int("STAT");
  RMPCT = c.Real("RMPCT");
  PT = c.Real("PT");
  PB = c.Real("PB");
  O1 = c.Int("O1");
  F1 = c.Real("F1");
  // These two fields may be left out of the line, but if the first is there the second is
  // required.
  if (s.revisionRaw >= 32 && c.QuedaTexto()) {
    WMOD = c.Int("WMOD");
    WPF = c.Real("WPF");
  }
  nombreGen = std::to_string(I) + "_" + ID;
}

TRaw_SwitcheShunt::TRaw_SwitcheShunt(TSalaFlucar& s, TLectorRaw& f) : TActorMonoBarra(s) {
  TCamposRaw c(f);
  I = c.Int("I");
  if (I == 0) return;
  MODSW = c.Int("MODSW");
  if (s.revisionRaw == 32) {
    ADJM = c.Int("ADJM");
    STAT = c.Int("STAT");
  }
  VSWHI = c.Real("VSWHI");
  VSWLO = c.Real("VSWLO");
  SWREM = c.Int("SWREM");
  if (s.revisionRaw == 32) {
    RMPCT = c.Real("RMPCT");
    RMIDNT = c.Texto("RMIDNT");
  }
  BINIT = c.Real("BINIT");
  // Blocks come in pairs until the line runs out, eight at most; a count without its susceptance
  // is a reading error.
  while (nBloques < 8 && c.QuedaTexto()) {
    N[nBloques] = c.Int("N" + std::to_string(nBloques + 1));
    B[nBloques] = c.Real("B" + std::to_string(nBloques + 1));
    ++nBloques;
  }
  // The sums become the limits of the regulating range: 2 steps of 10 and 1 step of -5 give Bpos =
  // 20 and Bneg = -5.
  for (int32_t k = 0; k < nBloques; ++k) (B[k] < 0 ? Bneg : Bpos) += N[k] * B[k];
}

TRaw_Branch::TRaw_Branch(TSalaFlucar& s, TLectorRaw& f) : TActorBiBarra(s) {
  TCamposRaw c(f);
  I = c.Int("I");
  if (I == 0) return;
  // A minus sign on the bus number is dropped, so that the number can be matched with its bus.
  J = std::abs(c.Int("J"));
  CKT = c.Texto("CKT");
  R = c.Real("R");
  X = c.Real("X");
  B = c.Real("B");
  RATEA = c.Real("RATEA");
  RATEB = c.Real("RATEB");
  RATEC = c.Real("RATEC");
  if (s.revisionRaw < 32) {
    const double v = c.Real("v");
    // The older line may omit the ratio and angle, and the size of the value decides: 0.98 is read
    // as RATIO, with ANGLE and GI after it, while 0.0005 is taken as GI itself.
    if (v > 0.002) {
      RATIO = v;
      ANGLE = c.Real("ANGLE");
      GI = c.Real("GI");
    } else {
      GI = v;
    }
  } else {
    GI = c.Real("GI");
  }
  BI = c.Real("BI");
  GJ = c.Real("GJ");
  BJ = c.Real("BJ");
  ST = c.Int("ST");
  if (s.revisionRaw >= 32) MET = c.Int("MET");
  LEN = c.Real("LEN");
  O1 = c.Int("O1");
  F1 = c.Real("F1");
}

TRaw_TransformerAdjust::TRaw_TransformerAdjust(TSalaFlucar& s, TLectorRaw& f) : TActorTriBarra(s) {
  TCamposRaw c(f);
  // Kept because the reader's line count moves on with the record's later lines, and the refusal
  // at the end should cite where the record starts.
  const int32_t primeraLinea = f.nLinea;
  I = c.Int("I");
  if (I == 0) return;
  // Up to revision 26 the record is one line of adjustment data with no impedances, status or
  // name; STAT, COD1 and NAME are filled in here.
  if (s.revisionRaw <= 26) {
    ajusteRev26 = true;
    J = std::abs(c.Int("J"));
    CKT = c.Texto("CKT");
    ICONT = c.Int("ICONT");
    RMA = c.Real("RMA");
    RMI = c.Real("RMI");
    VMA = c.Real("VMA");
    VMI = c.Real("VMI");
    STEP = c.Real("STEP");
    TABLE = c.Int("TABLE");
    CNTRL = c.Int("CNTRL");
    CR = c.Real("CR");
    CX = c.Real("CX");
    STAT = 1;
    COD1 = 1;
    NAME = std::to_string(I) + "-" + std::to_string(J);
    return;
  }
  J = std::abs(c.Int("J"));
  K = std::abs(c.Int("K"));
  CKT = c.Texto("CKT");
  CW = c.Int("CW");
  CZ = c.Int("CZ");
  CM = c.Int("CM");
  MAG1 = c.Real("MAG1");
  MAG2 = c.Real("MAG2");
  NMETR = c.Int("NMETR");
  NAME = c.Texto("NAME");
  STAT = c.Int("STAT");
  O1 = c.Int("O1");
  F1 = c.Real("F1");
  c.SiguienteLinea();
  R12 = c.Real("R12");
  X12 = c.Real("X12");
  SBASE12 = c.Real("SBASE12");
  c.SiguienteLinea();
  WINDV1 = c.Real("WINDV1");
  NOMV1 = c.Real("NOMV1");
  ANG1 = c.Real("ANG1");
  RATA1 = c.Real("RATA1");
  RATB1 = c.Real("RATB1");
  RATC1 = c.Real("RATC1");
  COD1 = c.Int("COD1");
  CONT1 = c.Int("CONT1");
  RMA1 = c.Real("RMA1");
  RMI1 = c.Real("RMI1");
  VMA1 = c.Real("VMA1");
  VMI1 = c.Real("VMI1");
  NTP1 = c.Int("NTP1");
  TAB1 = c.Int("TAB1");
  CR1 = c.Real("CR1");
  CX1 = c.Real("CX1");
  c.SiguienteLinea();
  WINDV2 = c.Real("WINDV2");
  NOMV2 = c.Real("NOMV2");
  // Only a two-winding record copies COD1 into CNTRL.
  if (K != 0)
    c.SiguienteLinea();  // the third winding's line: read so that the next record starts in its place
  else
    CNTRL = COD1;
  // Checked after the whole record is read, so the message can include NAME.
  if (CW != 1 || CZ != 1)
    f.Error("TRaw_TransformerAdjust: CW= " + std::to_string(CW) + " y CZ= " + std::to_string(CZ) +
                " sin implementar (solo se leen relaciones e impedancias en por unidad, CW= 1 y CZ= 1); name: " + NAME,
            CW != 1 ? "CW" : "CZ", primeraLinea);
}

TRaw_AreaInterchange::TRaw_AreaInterchange(TSalaFlucar& s, int32_t I_, TCamposRaw& c) : TActorDato(s), I(I_) {
  ISW = c.Int("ISW");
  PDES = c.Real("PDES");
  PTOL = c.Real("PTOL");
  ARNAME = c.Texto("ARNAME");
}

// ---- stamping --------------------------------------------------------------------------------

void TRaw_Bus::cargue_MY() {
  if (!activo()) return;
  LimpiarInyecciones();
  // Below revision 32 the bus line carries its shunt: an admittance, never an injection.
  if (GL != 0.0 || BL != 0.0) sala->MY->SumarCoef(IndiceMY(), IndiceMY(), TComplejo(GL, BL) / sala->SBASE);
}

void TRaw_Load::cargue_MY() {
  if (!activo() || STATUS <= 0) return;
  // Pneta and Qneta are generation minus demand, in the file's units, so a load is subtracted.
  barra->Pneta -= PL;
  barra->Qneta -= QL;
}

void TRaw_FixedShunt::cargue_MY() {
  if (!activo() || STATUS <= 0) return;
  const int32_t i = barra->IndiceMY();
  sala->MY->SumarCoef(i, i, TComplejo(GL, BL) / sala->SBASE);
}

void TRaw_Generator::cargue_MY() {
  if (!activo() || STAT <= 0) return;
  // Taken before QG is added, so the limits are shifted by what the bus already draws. With one
  // generator and a load of 30, q = -30: QT = 100 and QB = -50 give Qmax = 70 and Qmin = -80, and
  // QG = 20 leaves Qneta = -10.
  const double q = barra->Qneta;
  barra->Qmax += QT + q;
  barra->Qmin += QB + q;
  barra->Pneta += PG;
  barra->Qneta += QG;
  // A generator of a bus merged into another leaves the group's set point to the bus leading it.
  if (static_cast<TRaw_Bus*>(barra)->I == I) static_cast<TRaw_Bus*>(barra)->VM = VS;
  barra->Qgen = QG;
}

void TRaw_SwitcheShunt::cargue_MY() {
  if (!activo() || STAT <= 0) return;
  auto* b = static_cast<TRaw_Bus*>(barra);
  if (MODSW < 1) {
    // Locked: its initial susceptance is a fixed admittance of the bus.
    const int32_t i = b->IndiceMY();
    sala->MY->SumarCoef(i, i, TComplejo(0.0, BINIT) / sala->SBASE);
    return;
  }
  // A shunt that is not locked turns its bus into the kind that TRaw_Bus reads from IDE 2, with
  // the block sums as its reactive limits.
  b->IDE = 2;
  b->tipo = 3;
  b->Qgen = BINIT;
  b->Qmax = Bpos;
  b->Qmin = Bneg;
  b->Qneta = BINIT;
}

namespace {
TCuadripolo modeloRama(const TRaw_Branch& r, double razon) {
  const TComplejo y = 1.0 / TComplejo(r.R, r.X);
  const TComplejo carga(0.0, r.B / 2.0);
  TCuadripolo m;
  // A ratio of 0 means a plain line, not a null tap. With R = 0, X = 0.1 and B = 0.02, y is -10j
  // and each end gets 0.01j of charging, so yii = -9.99j and yij = 10j.
  if (razon == 0.0) {
    m = {y + carga, -y, -y, y + carga};
  } else {
    // Off-nominal ratio on the from side (files below revision 32), phase shift included.
    const TComplejo t = std::polar(razon, gradosARad(r.ANGLE));
    // std::norm is the squared modulus: a ratio of 1.05 divides y by 1.1025 in yii. A phase shift
    // makes yij and yji differ, so their order matters to the stamp.
    m = {y / std::norm(t) + carga, -y / std::conj(t), -y / t, y + carga};
  }
  m.yii += TComplejo(r.GI, r.BI);
  m.yjj += TComplejo(r.GJ, r.BJ);
  return m;
}
}  // namespace

TCuadripolo TRaw_Branch::Modelo() const { return modeloRama(*this, RATIO); }

// Only the modulus of the tap goes to 1: ANGLE still applies, and a branch without a ratio keeps
// its plain model.
TCuadripolo TRaw_Branch::ModeloRazonUno() const { return modeloRama(*this, RATIO == 0.0 ? 0.0 : 1.0); }

void TRaw_Branch::cargue_MY() {
  if (!activo() || ST <= 0 || esUnion) return;
  // A regulated tap is an unknown of the solve: the stamp stays at ratio 1 and the equations
  // scale this branch's own terms.
  const bool conTap = tapRegulado && sala->conTaps;
  EstamparCuadripolo(*sala->MY, barraI->IndiceMY(), barraJ->IndiceMY(), conTap ? ModeloRazonUno() : Modelo());
}

void TRaw_TransformerAdjust::ConectarBarras() {
  if (ajusteRev26) {
    barraI = sala->Unir(this, I);
    barraJ = sala->Unir(this, J);
    barraK = nullptr;
    return;
  }
  TActorTriBarra::ConectarBarras();
}

std::string TRaw_TransformerAdjust::Descripcion() const {
  std::string d = "transformador " + std::to_string(I) + "-" + std::to_string(J);
  if (K != 0) d += "-" + std::to_string(K);
  d += " circuito " + CKT;
  if (!sala->archivo.empty()) d += ", archivo " + sala->archivo;
  if (lineaRaw > 0) d += ", línea " + std::to_string(lineaRaw);
  return d;
}

TCuadripolo TRaw_TransformerAdjust::Modelo() const {
  // Must come before the inverse of the impedance is taken below.
  if (R12 == 0.0 && X12 == 0.0)
    throw std::runtime_error("TRaw_TransformerAdjust: impedancia nula (R1-2 = X1-2 = 0) del " + Descripcion() +
                             "; name: " + NAME);
  // With tap control off a controlled tap sits at its nominal ratio.
  TComplejo t(1.0, 0.0);
  if (COD1 != 1) {
    // Either zero would break the model: WINDV2 divides the ratio, and the ratio divides y. With
    // COD1 = 1 the windings are not used, so they are not checked.
    if (WINDV1 == 0.0 || WINDV2 == 0.0)
      throw std::runtime_error("TRaw_TransformerAdjust: relación de transformación nula (WINDV1 o WINDV2 = 0) del " + Descripcion() + "; name: " +
                               NAME);
    t = std::polar(WINDV1 / WINDV2, gradosARad(ANG1));
  }
  const TComplejo y = 1.0 / TComplejo(R12, X12);
  TCuadripolo m{y / std::norm(t), -y / std::conj(t), -y / t, y};
  m.yii += TComplejo(MAG1, MAG2);
  return m;
}

TCuadripolo TRaw_TransformerAdjust::ModeloFlujo() const {
  TCuadripolo m = Modelo();
  if (razonResuelta > 0.0 && COD1 == 1) {
    const TComplejo y = 1.0 / TComplejo(R12, X12);
    const double a = razonResuelta;
    m = {y / (a * a) + TComplejo(MAG1, MAG2), -y / a, -y / a, y};
  }
  return m;
}

void TRaw_TransformerAdjust::cargue_MY() {
  // Records out of service or without impedance leave quietly, before the refusals below. Those in
  // turn precede the activo test, so an unsupported transformer stops the run even when one of its
  // buses is inactive.
  if (STAT <= 0 || !ConImpedancia()) return;
  if (STAT > 1)
    throw std::runtime_error("TRaw_TransformerAdjust.Preprarar_paso ... STAT > 1  .. sin implementar ; name: " + NAME);
  if (K != 0)
    throw std::runtime_error("TRaw_TransformerAdjust.cargue_MY ... Trafo3Bobinados sin implementar ...; name: " + NAME);
  if (!activo()) return;
  // With COD1 = 1 Modelo gives ratio 1, the base on which the tap equations add their corrections.
  EstamparCuadripolo(*sala->MY, barraI->IndiceMY(), barraJ->IndiceMY(), Modelo());
}
