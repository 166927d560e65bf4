/*
 * Turns command-line words into an ordered list of name and value pairs. Both constructors pass
 * their words one by one to leer, which splits each word and stores it through AgregarOReemplazar;
 * ValorDe and Escenario then read the list through IndiceDe. Words without an equals sign are also
 * kept in a second list, from which ErrorDeLinea builds its message.
 */
#include "app/uInterpreteParametros.h"

#include "model/uauxiliares.h"

namespace {

// Without leading and trailing blanks and control characters.
std::string recortar(const std::string& s) {
  // The casts to unsigned char matter: where char is signed, the bytes of accented UTF-8 letters
  // are negative and would be cut as blanks.
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

}  // namespace

TInterpreteParametros::TInterpreteParametros(int argc, const char* const* argv) {
  for (int k = 1; k < argc; ++k) leer(argv[k] != nullptr ? argv[k] : "");
}

TInterpreteParametros::TInterpreteParametros(const std::vector<std::string>& argumentos) {
  for (const std::string& a : argumentos) leer(a);
}

void TInterpreteParametros::leer(const std::string& argumento) {
  // The first "=" splits, so a value may hold more of them: "sala=a=b" gives "a=b".
  const size_t p = argumento.find('=');
  std::string nombre, valor;
  if (p == std::string::npos) {
    nombre = argumento;
    valor = "sin valor";
    sinValor_.push_back(argumento);
  } else {
    nombre = argumento.substr(0, p);
    valor = recortar(argumento.substr(p + 1));
    // The length test keeps a lone quote from counting as both ends.
    if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') valor = valor.substr(1, valor.size() - 2);
  }
  AgregarOReemplazar(std::make_unique<TPar>(minusculas(nombre), valor));
}

int32_t TInterpreteParametros::IndiceDe(const std::string& nombre) const {
  const std::string buscado = minusculas(nombre);
  for (size_t k = 0; k < pares_.size(); ++k)
    if (pares_[k]->nombre == buscado) return static_cast<int32_t>(k);
  return -1;
}

std::string TInterpreteParametros::ValorDe(const std::string& nombre, const std::string& porDefecto) const {
  const int32_t k = IndiceDe(nombre);
  return k < 0 ? porDefecto : pares_[static_cast<size_t>(k)]->valor;
}

// Compares the name as given, so callers must pass it in lower case for IndiceDe to find it.
void TInterpreteParametros::AgregarOReemplazar(std::unique_ptr<TPar> par) {
  for (auto& p : pares_)
    if (p->nombre == par->nombre) {
      p->valor = par->valor;
      return;
    }
  pares_.push_back(std::move(par));
}

std::string TInterpreteParametros::Escenario() const {
  const std::string e = ValorDe("escenario", "");
  return e.empty() ? std::string("__principal__") : e;
}

std::string TInterpreteParametros::ErrorDeLinea() const {
  if (sinValor_.empty()) return {};
  return "Parámetro sin valor: " + sinValor_.front() + " (se esperaba nombre=valor)";
}
