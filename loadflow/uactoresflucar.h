// The records of a RAW network case: buses, loads, shunts, generators, branches, transformers and
// the data records. Each record reads its own line(s), joins its buses (following bus merges) and
// stamps itself into the bus admittance system of its network case. Powers and admittances are
// put in per unit of the case's SBASE when stamped; the records keep the file's units.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "loadflow/ecuacs.h"

class TSalaFlucar;
class TBarra;

// The lines of an open RAW file, with the file name and line number for error messages.
class TLectorRaw {
 public:
  static constexpr size_t kLargoMaximoLinea = 1u << 16;
  TLectorRaw(std::istream& f, std::string archivo) : f_(f), archivo(std::move(archivo)) {}
  // The next line without its line end; empty at the end of the file (fin is then set, and its
  // first field fails to convert).
  std::string Linea();
  // Raises a reading error naming the file, the line (the current one unless given) and the field
  // (when given).
  [[noreturn]] void Error(const std::string& mensaje, const std::string& campo = "", int32_t linea = 0) const;

 private:
  std::istream& f_;

 public:
  const std::string archivo;
  int32_t nLinea = 0;
  bool fin = false;
};

// The fields of one record, cut from the left of its line(s); a field that is missing or does not
// convert (a real must also be finite) raises naming the file, the line and the field.
class TCamposRaw {
 public:
  explicit TCamposRaw(TLectorRaw& f) : f_(f), l_(f.Linea()) {}
  void SiguienteLinea() { l_ = f_.Linea(); }
  int32_t Int(const std::string& campo);
  double Real(const std::string& campo);
  // A text field: blanks are not separators (names, identifiers, circuits).
  std::string Texto(const std::string& campo);
  // A bare word, empty when none is left.
  std::string Palabra();
  bool QuedaTexto() const;
  TLectorRaw& Lector() { return f_; }

 private:
  std::string palabra(const std::string& campo, bool conBlancos);
  TLectorRaw& f_;
  std::string l_;
};

class TActorFlucar {
 public:
  explicit TActorFlucar(TSalaFlucar& sala) : sala(&sala) {}
  virtual ~TActorFlucar() = default;
  TActorFlucar(const TActorFlucar&) = delete;
  TActorFlucar& operator=(const TActorFlucar&) = delete;

  virtual const char* ClassName() const = 0;
  virtual void ConectarBarras() {}
  virtual void cargue_MY() {}
  virtual bool activo() const { return false; }
  virtual std::string nombre() const { return "ANONIMO"; }

  TSalaFlucar* sala;
  int32_t lineaRaw = 0;  // line of the file where the record starts
};

class TActorDato : public TActorFlucar {
 public:
  using TActorFlucar::TActorFlucar;
};

class TBarra : public TActorFlucar {
 public:
  using TActorFlucar::TActorFlucar;
  bool activo() const override { return tipo != 4 && !fusionada; }
  std::string nombre() const override { return std::to_string(I); }
  int32_t IndiceMY() const { return indice + 1; }
  // Scheduled injections and reactive limits back to zero (every rebuild).
  void LimpiarInyecciones();

  int32_t tipo = 2;  // 1 swing, 2 load bus, 3 generator bus, 4 isolated
  int32_t I = 0;
  bool fusionada = false;
  int32_t fusionadaEn = -1;
  bool principal = false;
  double Pneta = 0, Qneta = 0, Qgen = 0, Qmin = 0, Qmax = 0;  // MW, Mvar
  int32_t indice = -1;
};

class TActorMonoBarra : public TActorFlucar {
 public:
  using TActorFlucar::TActorFlucar;
  void ConectarBarras() override;
  bool activo() const override;
  std::string nombre() const override { return std::to_string(I); }
  int32_t I = 0;
  TBarra* barra = nullptr;
};

class TActorBiBarra : public TActorFlucar {
 public:
  using TActorFlucar::TActorFlucar;
  void ConectarBarras() override;
  bool activo() const override;
  int32_t I = 0, J = 0;
  TBarra* barraI = nullptr;
  TBarra* barraJ = nullptr;
};

class TActorTriBarra : public TActorFlucar {
 public:
  using TActorFlucar::TActorFlucar;
  void ConectarBarras() override;
  bool activo() const override;
  int32_t I = 0, J = 0, K = 0;
  TBarra* barraI = nullptr;
  TBarra* barraJ = nullptr;
  TBarra* barraK = nullptr;
};

// ---- records ---------------------------------------------------------------------------------

class TRaw_CaseIdentification : public TActorDato {
 public:
  TRaw_CaseIdentification(TSalaFlucar& sala, TLectorRaw& f);
  const char* ClassName() const override { return "TRaw_CaseIdentification"; }
  int32_t IC = 0;
  double SBASE = 100.0;
  int32_t REV = 26;
  std::string titulo1, titulo2;
};

class TRaw_Bus : public TBarra {
 public:
  TRaw_Bus(TSalaFlucar& sala, TLectorRaw& f);
  const char* ClassName() const override { return "TRaw_Bus"; }
  void cargue_MY() override;
  std::string NAME;
  double BASKV = 0;
  int32_t IDE = 1;
  double GL = 0, BL = 0;  // below revision 32 only
  int32_t AREA = 0, ZONE = 0, OWNER = 0;
  double VM = 1.0, VA = 0.0;
};

class TRaw_Load : public TActorMonoBarra {
 public:
  TRaw_Load(TSalaFlucar& sala, TLectorRaw& f);
  const char* ClassName() const override { return "TRaw_Load"; }
  void cargue_MY() override;
  std::string ID;
  int32_t STATUS = 1, AREA = 0, ZONE = 0, OWNER = 0, SCALE = 1;
  double PL = 0, QL = 0, IP = 0, IQ = 0, YP = 0, YQ = 0;
  double razonQP = 0, participacion = 1.0;
};

class TRaw_FixedShunt : public TActorMonoBarra {
 public:
  TRaw_FixedShunt(TSalaFlucar& sala, TLectorRaw& f);
  const char* ClassName() const override { return "TRaw_FixedShunt"; }
  void cargue_MY() override;
  std::string ID;
  int32_t STATUS = 1;
  double GL = 0, BL = 0;
};

class TRaw_Generator : public TActorMonoBarra {
 public:
  TRaw_Generator(TSalaFlucar& sala, TLectorRaw& f);
  const char* ClassName() const override { return "TRaw_Generator"; }
  void cargue_MY() override;
  std::string ID;
  double PG = 0, QG = 0, QT = 0, QB = 0, VS = 1.0;
  int32_t IREG = 0;
  double MBASE = 0, ZR = 0, ZX = 0, RT = 0, XT = 0, GTAP = 1.0;
  int32_t STAT = 1;
  double RMPCT = 100, PT = 0, PB = 0;
  int32_t O1 = 0;
  double F1 = 1.0;
  int32_t WMOD = 0;
  double WPF = 1.0;
  std::string nombreGen;  // display name of the reports
};

class TRaw_SwitcheShunt : public TActorMonoBarra {
 public:
  TRaw_SwitcheShunt(TSalaFlucar& sala, TLectorRaw& f);
  const char* ClassName() const override { return "TRaw_SwitcheShunt"; }
  void cargue_MY() override;
  int32_t MODSW = 0, ADJM = 0, STAT = 1, SWREM = 0;
  double VSWHI = 1, VSWLO = 1, RMPCT = 100.0;
  std::string RMIDNT;
  double BINIT = 0;
  int32_t N[8] = {};
  double B[8] = {};
  int32_t nBloques = 0;
  double Bneg = 0, Bpos = 0;
};

// The series and shunt admittances of a two-bus element in the one model used for stamping and
// for flows: I_i = yii V_i + yij V_j, I_j = yji V_i + yjj V_j (per unit of SBASE).
struct TCuadripolo {
  TComplejo yii, yij, yji, yjj;
};

// End powers of an element, per unit of SBASE.
struct TFlujoElemento {
  TComplejo Sij, Sji, perdidas, Imax;
};

class TRaw_Branch : public TActorBiBarra {
 public:
  TRaw_Branch(TSalaFlucar& sala, TLectorRaw& f);
  const char* ClassName() const override { return "TRaw_Branch"; }
  void cargue_MY() override;
  // The two-port of its stamp and its flows, at its RATIO (the solved one once a regulated tap
  // set it).
  TCuadripolo Modelo() const;
  // The two-port at ratio 1 (phase shift kept): its stamp while its tap is an unknown of the solve.
  TCuadripolo ModeloRazonUno() const;
  std::string CKT;
  double R = 0, X = 0, B = 0, RATEA = 0, RATEB = 0, RATEC = 0;
  double RATIO = 0, ANGLE = 0;  // below revision 32 only
  double GI = 0, BI = 0, GJ = 0, BJ = 0;
  int32_t ST = 1, MET = 1;
  double LEN = 0;
  int32_t O1 = 0;
  double F1 = 1.0;
  bool esUnion = false;
  // The branch a revision-26 adjustment record names and whose tap regulates its from-bus.
  bool tapRegulado = false;
};

class TRaw_TransformerAdjust : public TActorTriBarra {
 public:
  TRaw_TransformerAdjust(TSalaFlucar& sala, TLectorRaw& f);
  const char* ClassName() const override { return "TRaw_TransformerAdjust"; }
  void ConectarBarras() override;
  void cargue_MY() override;
  // Whether this record carries the transformer's impedance (not the one-line adjustment record
  // of revision 26, whose ratio stands in the branch record).
  bool ConImpedancia() const { return !ajusteRev26; }
  TCuadripolo Modelo() const;
  // The model of its end powers: Modelo, or with its from-side ratio at razonResuelta once a
  // solve regulated its tap.
  TCuadripolo ModeloFlujo() const;
  std::string CKT, NAME;
  int32_t CW = 1, CZ = 1, CM = 1, NMETR = 2, STAT = 1, O1 = 0;
  double MAG1 = 0, MAG2 = 0, F1 = 1.0;
  double R12 = 0, X12 = 0, SBASE12 = 100;
  double WINDV1 = 1, NOMV1 = 0, ANG1 = 0, RATA1 = 0, RATB1 = 0, RATC1 = 0;
  int32_t COD1 = 0, CONT1 = 0, NTP1 = 33, TAB1 = 0;
  double RMA1 = 1.1, RMI1 = 0.9, VMA1 = 1.1, VMI1 = 0.9, CR1 = 0, CX1 = 0;
  double WINDV2 = 1, NOMV2 = 0;
  int32_t CNTRL = 0;
  double razonResuelta = 0;  // the solved ratio of a regulated tap; 0 while none
  bool ajusteRev26 = false;
  // Revision 26: the branch record (I, J, CKT) carrying this transformer, once its tap regulates.
  TRaw_Branch* rama = nullptr;
  // Text naming it in messages: buses, circuit and the file's line.
  std::string Descripcion() const;
  // Revision 26 adjustment record.
  int32_t ICONT = 0, TABLE = 0;
  double RMA = 0, RMI = 0, VMA = 0, VMI = 0, STEP = 0, CR = 0, CX = 0;
};

class TRaw_AreaInterchange : public TActorDato {
 public:
  TRaw_AreaInterchange(TSalaFlucar& sala, int32_t I, TCamposRaw& c);
  const char* ClassName() const override { return "TRaw_AreaInterchange"; }
  int32_t I = 0, ISW = 0;
  double PDES = 0, PTOL = 0;
  std::string ARNAME;
};

// A data record kept with its number and name only (zones, owners, groupings, transfers).
class TRaw_Registro : public TActorDato {
 public:
  TRaw_Registro(TSalaFlucar& sala, const char* clase, int32_t I, std::string nombre)
      : TActorDato(sala), I(I), NOMBRE(std::move(nombre)), clase_(clase) {}
  const char* ClassName() const override { return clase_; }
  int32_t I = 0;
  std::string NOMBRE;

 private:
  const char* clase_;
};
