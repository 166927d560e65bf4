#include "loadflow/uactoresflucar.h"

#include <cmath>
#include <istream>
#include <numbers>
#include <stdexcept>

#include "loadflow/usalaflucar.h"
#include "model/uauxiliares.h"

std::string TLectorRaw::Linea() {
  std::string s;
  if (!std::getline(f_, s)) return {};
  ++nLinea;
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

namespace {
// Whether the rest of a line still holds a field.
bool quedaTexto(const std::string& s) { return s.find_first_not_of(" \t\r\n,;") != std::string::npos; }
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
bool TActorMonoBarra::activo() const { return barra && barra->activo(); }

void TActorBiBarra::ConectarBarras() {
  barraI = sala->Unir(this, I);
  barraJ = sala->Unir(this, J);
}
bool TActorBiBarra::activo() const { return barraI && barraJ && barraI->activo() && barraJ->activo(); }

void TActorTriBarra::ConectarBarras() {
  barraI = sala->Unir(this, I);
  barraJ = sala->Unir(this, J);
  barraK = K == 0 ? nullptr : sala->Unir(this, K);
}
bool TActorTriBarra::activo() const {
  return barraI && barraJ && barraI->activo() && barraJ->activo() && (!barraK || barraK->activo());
}

// ---- reading ---------------------------------------------------------------------------------

TRaw_CaseIdentification::TRaw_CaseIdentification(TSalaFlucar& s, TLectorRaw& f) : TActorDato(s) {
  std::string l = f.Linea();
  IC = NextInt(l);
  SBASE = NextFloat(l);
  const std::string rev = NextPal(l);
  int32_t v = 0;
  REV = TryStrToIntDecimal(rev, v) ? v : 26;
  titulo1 = f.Linea();
  titulo2 = f.Linea();
}

TRaw_Bus::TRaw_Bus(TSalaFlucar& s, TLectorRaw& f) : TBarra(s) {
  std::string l = f.Linea();
  I = NextInt(l);
  if (I == 0) return;
  NAME = NextPalSinBlancos(l).substr(0, 8);
  BASKV = NextFloat(l);
  IDE = std::abs(NextInt(l));
  if (s.revisionRaw < 32) {
    GL = NextFloat(l);
    BL = NextFloat(l);
    AREA = NextInt(l);
    ZONE = NextInt(l);
    VM = NextFloat(l);
    VA = NextFloat(l);
    OWNER = NextInt(l);
  } else {
    AREA = NextInt(l);
    ZONE = NextInt(l);
    OWNER = NextInt(l);
    VM = NextFloat(l);
    VA = NextFloat(l);
  }
  switch (IDE) {
    case 1: tipo = 2; break;
    case 2: tipo = 3; break;
    case 3: tipo = 1; break;
    case 4: tipo = 4; break;
    default: throw std::runtime_error("leer_barras_raw; tipo IDE desconocido:" + std::to_string(IDE));
  }
}

TRaw_Load::TRaw_Load(TSalaFlucar& s, TLectorRaw& f) : TActorMonoBarra(s) {
  std::string l = f.Linea();
  I = NextInt(l);
  if (I == 0) return;
  ID = NextPalSinBlancos(l);
  STATUS = NextInt(l);
  AREA = NextInt(l);
  ZONE = NextInt(l);
  PL = NextFloat(l);
  QL = NextFloat(l);
  IP = NextFloat(l);
  IQ = NextFloat(l);
  YP = NextFloat(l);
  YQ = NextFloat(l);
  OWNER = NextInt(l);
  // Files without the field scale every load: the demand reaches the network.
  SCALE = s.revisionRaw >= 32 ? NextInt(l) : 1;
  razonQP = PL != 0.0 ? QL / PL : 0.0;
  participacion = 1.0;
}

TRaw_FixedShunt::TRaw_FixedShunt(TSalaFlucar& s, TLectorRaw& f) : TActorMonoBarra(s) {
  std::string l = f.Linea();
  I = NextInt(l);
  if (I == 0) return;
  ID = NextPalSinBlancos(l);
  STATUS = NextInt(l);
  GL = NextFloat(l);
  BL = NextFloat(l);
}

TRaw_Generator::TRaw_Generator(TSalaFlucar& s, TLectorRaw& f) : TActorMonoBarra(s) {
  std::string l = f.Linea();
  I = NextInt(l);
  if (I == 0) return;
  ID = NextPalSinBlancos(l);
  PG = NextFloat(l);
  QG = NextFloat(l);
  QT = NextFloat(l);
  QB = NextFloat(l);
  VS = NextFloat(l);
  IREG = NextInt(l);
  MBASE = NextFloat(l);
  ZR = NextFloat(l);
  ZX = NextFloat(l);
  RT = NextFloat(l);
  XT = NextFloat(l);
  GTAP = NextFloat(l);
  STAT = NextInt(l);
  RMPCT = NextFloat(l);
  PT = NextFloat(l);
  PB = NextFloat(l);
  O1 = NextInt(l);
  F1 = NextFloat(l);
  if (s.revisionRaw >= 32 && quedaTexto(l)) {
    WMOD = NextInt(l);
    WPF = NextFloat(l);
  }
  nombreGen = std::to_string(I) + "_" + ID;
}

TRaw_SwitcheShunt::TRaw_SwitcheShunt(TSalaFlucar& s, TLectorRaw& f) : TActorMonoBarra(s) {
  std::string l = f.Linea();
  I = NextInt(l);
  if (I == 0) return;
  MODSW = NextInt(l);
  if (s.revisionRaw == 32) {
    ADJM = NextInt(l);
    STAT = NextInt(l);
  }
  VSWHI = NextFloat(l);
  VSWLO = NextFloat(l);
  SWREM = NextInt(l);
  if (s.revisionRaw == 32) {
    RMPCT = NextFloat(l);
    RMIDNT = NextPalSinBlancos(l);
  }
  BINIT = NextFloat(l);
  while (nBloques < 8 && quedaTexto(l)) {
    N[nBloques] = NextInt(l);
    B[nBloques] = NextFloat(l);
    ++nBloques;
  }
  for (int32_t k = 0; k < nBloques; ++k) (B[k] < 0 ? Bneg : Bpos) += N[k] * B[k];
}

TRaw_Branch::TRaw_Branch(TSalaFlucar& s, TLectorRaw& f) : TActorBiBarra(s) {
  std::string l = f.Linea();
  I = NextInt(l);
  if (I == 0) return;
  J = std::abs(NextInt(l));
  CKT = NextPalSinBlancos(l);
  R = NextFloat(l);
  X = NextFloat(l);
  B = NextFloat(l);
  RATEA = NextFloat(l);
  RATEB = NextFloat(l);
  RATEC = NextFloat(l);
  if (s.revisionRaw < 32) {
    const double v = NextFloat(l);
    if (v > 0.002) {
      RATIO = v;
      ANGLE = NextFloat(l);
      GI = NextFloat(l);
    } else {
      GI = v;
    }
  } else {
    GI = NextFloat(l);
  }
  BI = NextFloat(l);
  GJ = NextFloat(l);
  BJ = NextFloat(l);
  ST = NextInt(l);
  if (s.revisionRaw >= 32) MET = NextInt(l);
  LEN = NextFloat(l);
  O1 = NextInt(l);
  F1 = NextFloat(l);
}

TRaw_TransformerAdjust::TRaw_TransformerAdjust(TSalaFlucar& s, TLectorRaw& f) : TActorTriBarra(s) {
  std::string l = f.Linea();
  I = NextInt(l);
  if (I == 0) return;
  if (s.revisionRaw <= 26) {
    ajusteRev26 = true;
    J = std::abs(NextInt(l));
    CKT = NextPalSinBlancos(l);
    ICONT = NextInt(l);
    RMA = NextFloat(l);
    RMI = NextFloat(l);
    VMA = NextFloat(l);
    VMI = NextFloat(l);
    STEP = NextFloat(l);
    TABLE = NextInt(l);
    CNTRL = NextInt(l);
    CR = NextFloat(l);
    CX = NextFloat(l);
    STAT = 1;
    COD1 = 1;
    NAME = std::to_string(I) + "-" + std::to_string(J);
    return;
  }
  J = std::abs(NextInt(l));
  K = std::abs(NextInt(l));
  CKT = NextPalSinBlancos(l);
  CW = NextInt(l);
  CZ = NextInt(l);
  CM = NextInt(l);
  MAG1 = NextFloat(l);
  MAG2 = NextFloat(l);
  NMETR = NextInt(l);
  NAME = NextPalSinBlancos(l);
  STAT = NextInt(l);
  O1 = NextInt(l);
  F1 = NextFloat(l);
  l = f.Linea();
  R12 = NextFloat(l);
  X12 = NextFloat(l);
  SBASE12 = NextFloat(l);
  l = f.Linea();
  WINDV1 = NextFloat(l);
  NOMV1 = NextFloat(l);
  ANG1 = NextFloat(l);
  RATA1 = NextFloat(l);
  RATB1 = NextFloat(l);
  RATC1 = NextFloat(l);
  COD1 = NextInt(l);
  CONT1 = NextInt(l);
  RMA1 = NextFloat(l);
  RMI1 = NextFloat(l);
  VMA1 = NextFloat(l);
  VMI1 = NextFloat(l);
  NTP1 = NextInt(l);
  TAB1 = NextInt(l);
  CR1 = NextFloat(l);
  CX1 = NextFloat(l);
  l = f.Linea();
  WINDV2 = NextFloat(l);
  NOMV2 = NextFloat(l);
  if (K != 0)
    f.Linea();  // the third winding's line: read so that the next record starts in its place
  else
    CNTRL = COD1;
  if (CW != 1 || CZ != 1)
    throw std::runtime_error("TRaw_TransformerAdjust: CW= " + std::to_string(CW) + " y CZ= " + std::to_string(CZ) +
                             " sin implementar (solo se leen relaciones e impedancias en por unidad, CW= 1 y CZ= 1); name: " +
                             NAME);
}

TRaw_AreaInterchange::TRaw_AreaInterchange(TSalaFlucar& s, std::string l) : TActorDato(s) {
  I = NextInt(l);
  if (I == 0) return;
  ISW = NextInt(l);
  PDES = NextFloat(l);
  PTOL = NextFloat(l);
  ARNAME = NextPalSinBlancos(l);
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
  const double q = barra->Qneta;
  barra->Qmax += QT + q;
  barra->Qmin += QB + q;
  barra->Pneta += PG;
  barra->Qneta += QG;
  static_cast<TRaw_Bus*>(barra)->VM = VS;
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
  b->IDE = 2;
  b->tipo = 3;
  b->Qgen = BINIT;
  b->Qmax = Bpos;
  b->Qmin = Bneg;
  b->Qneta = BINIT;
}

TCuadripolo TRaw_Branch::Modelo() const {
  const TComplejo y = 1.0 / TComplejo(R, X);
  const TComplejo carga(0.0, B / 2.0);
  TCuadripolo m;
  if (RATIO == 0.0) {
    m = {y + carga, -y, -y, y + carga};
  } else {
    // Off-nominal ratio on the from side (files below revision 32), phase shift included.
    const TComplejo t = std::polar(RATIO, gradosARad(ANGLE));
    m = {y / std::norm(t) + carga, -y / std::conj(t), -y / t, y + carga};
  }
  m.yii += TComplejo(GI, BI);
  m.yjj += TComplejo(GJ, BJ);
  return m;
}

void TRaw_Branch::cargue_MY() {
  if (!activo() || ST <= 0) return;
  if (!(std::abs(TComplejo(R, X)) > 1.01e-4)) return;
  EstamparCuadripolo(*sala->MY, barraI->IndiceMY(), barraJ->IndiceMY(), Modelo());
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

TCuadripolo TRaw_TransformerAdjust::Modelo() const {
  if (R12 == 0.0 && X12 == 0.0)
    throw std::runtime_error("TRaw_TransformerAdjust: impedancia nula (R1-2 = X1-2 = 0); name: " + NAME);
  // With tap control off a controlled tap sits at its nominal ratio.
  TComplejo t(1.0, 0.0);
  if (COD1 != 1) {
    if (WINDV1 == 0.0 || WINDV2 == 0.0)
      throw std::runtime_error("TRaw_TransformerAdjust: relación de transformación nula (WINDV1 o WINDV2 = 0); name: " +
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
  if (STAT <= 0 || !ConImpedancia()) return;
  if (STAT > 1)
    throw std::runtime_error("TRaw_TransformerAdjust.Preprarar_paso ... STAT > 1  .. sin implementar ; name: " + NAME);
  if (K != 0)
    throw std::runtime_error("TRaw_TransformerAdjust.cargue_MY ... Trafo3Bobinados sin implementar ...; name: " + NAME);
  if (!activo()) return;
  EstamparCuadripolo(*sala->MY, barraI->IndiceMY(), barraJ->IndiceMY(), Modelo());
}
