// The run events' hub: one list of subscribers per event kind (an array indexed by the event).
// Monitors, the window and the batch program subscribe; the run fires the event with the globals
// that report it. Subscribers run in subscription order. A subscriber may unsubscribe itself or
// others while an event is being fired: it is skipped from then on and removed afterwards. One that
// subscribes while an event is being fired waits for that event's next firing.
//
// Each case's globals hold their own hub and a run fires it from the thread that owns the case,
// so it takes no lock.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/uEventosOptSim.h"

class TGlobs;

class TCentralEventos {
 public:
  using TProc = std::function<void(TGlobs* emisor)>;
  // A subscription's number (never 0, never reused within a hub).
  using TSuscripcion = uint64_t;

  TSuscripcion Suscribir(TEventoOptSim evento, TProc proc) {
    if (!proc) return 0;
    auto& lista = lista_(evento);
    const TSuscripcion id = siguiente_++;
    lista.push_back({id, std::move(proc)});
    return id;
  }
  // Nothing when the subscription is not (or no longer) in the hub.
  void Desuscribir(TSuscripcion id) {
    if (id == 0) return;
    for (auto& lista : porEvento_)
      for (TEntrada& e : lista)
        if (e.id == id) {
          e.id = 0;
          pendientes_ = true;
        }
    compactar_();
  }
  void Desuscribir(const std::vector<TSuscripcion>& ids) {
    for (TSuscripcion id : ids) Desuscribir(id);
  }
  void DesuscribirTodos() {
    for (auto& lista : porEvento_)
      for (TEntrada& e : lista) e.id = 0;
    pendientes_ = true;
    compactar_();
  }
  int32_t Suscriptores(TEventoOptSim evento) const {
    const auto& l = porEvento_.at(indice_(evento));
    return static_cast<int32_t>(std::count_if(l.begin(), l.end(), [](const TEntrada& e) { return e.id != 0; }));
  }
  // Calls every subscriber of the event with the sender; subscribers added meanwhile wait for the
  // next firing.
  void Lanzar(TEventoOptSim evento, TGlobs* emisor) {
    auto& lista = lista_(evento);
    if (lista.empty()) return;
    const size_t n = lista.size();
    ++disparando_;
    try {
      for (size_t k = 0; k < n; ++k)
        if (lista[k].id != 0) lista[k].proc(emisor);
    } catch (...) {
      --disparando_;
      compactar_();
      throw;
    }
    --disparando_;
    compactar_();
  }

 private:
  struct TEntrada {
    TSuscripcion id;
    TProc proc;
  };
  static size_t indice_(TEventoOptSim evento) {
    if (evento < 0 || evento >= CANTIDAD_EVENTOS_OPT_SIM)
      throw std::out_of_range("TCentralEventos: evento desconocido " + std::to_string(static_cast<int32_t>(evento)));
    return static_cast<size_t>(evento);
  }
  // A deque: appending (a subscription made by a running subscriber) never moves the entries, so
  // the subscriber being called, and what it captured, stay where they are.
  using TLista = std::deque<TEntrada>;
  TLista& lista_(TEventoOptSim evento) { return porEvento_[indice_(evento)]; }
  void compactar_() {
    if (disparando_ > 0 || !pendientes_) return;
    for (auto& lista : porEvento_)
      lista.erase(std::remove_if(lista.begin(), lista.end(), [](const TEntrada& e) { return e.id == 0; }), lista.end());
    pendientes_ = false;
  }

  std::array<TLista, CANTIDAD_EVENTOS_OPT_SIM> porEvento_;
  TSuscripcion siguiente_ = 1;
  int32_t disparando_ = 0;
  bool pendientes_ = false;
};
