// Command-line parameters: name=value pairs ("sala", "monitores", "escenario"). Names are kept
// in lower case and looked up ignoring case; a later pair of the same name replaces the value of
// the earlier one in its place.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TPar {
 public:
  std::string nombre;
  std::string valor;
  TPar(std::string nombre_, std::string valor_) : nombre(std::move(nombre_)), valor(std::move(valor_)) {}
};

class TInterpreteParametros {
 public:
  // Reads arguments 1 to argc - 1 (argument 0, the program, is not read).
  TInterpreteParametros(int argc, const char* const* argv);
  // The same from a list of arguments (without the program).
  explicit TInterpreteParametros(const std::vector<std::string>& argumentos);

  // The value of the parameter of that name, or porDefecto when there is none.
  std::string ValorDe(const std::string& nombre, const std::string& porDefecto) const;
  // Position (from 0) of the parameter whose stored name equals the lower-cased name; -1 when none.
  int32_t IndiceDe(const std::string& nombre) const;
  // Replaces the value of the parameter of the same name (the new object is dropped), or appends it.
  void AgregarOReemplazar(std::unique_ptr<TPar> par);

  int32_t Count() const { return static_cast<int32_t>(pares_.size()); }
  const TPar& Items(int32_t i) const { return *pares_[static_cast<size_t>(i)]; }

  // The scenario to activate: "escenario", or "__principal__" when it is missing or empty.
  std::string Escenario() const;
  // The arguments without "=" (kept with the value "sin valor"), in order: a bad command line
  // for the window and the batch program, which report them instead of taking "sin valor" as
  // a file name.
  const std::vector<std::string>& PalabrasSinValor() const { return sinValor_; }
  // "Parámetro sin valor: <word> (se esperaba nombre=valor)" for the first of them; empty when none.
  std::string ErrorDeLinea() const;

 private:
  void leer(const std::string& argumento);
  std::vector<std::unique_ptr<TPar>> pares_;
  std::vector<std::string> sinValor_;
};
