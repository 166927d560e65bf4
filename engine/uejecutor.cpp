/*
 * A batch calls the stored function first, when there is one, and then the pool, so a single Tanda
 * serves both kinds of executor.
 */
#include "engine/uejecutor.h"

#include <utility>

#include "engine/usincrodata_mh.h"

TEjecutorCorrida::TEjecutorCorrida(std::function<void(int32_t)> trabajo) : trabajo_(std::move(trabajo)) {}

TEjecutorCorrida::TEjecutorCorrida(TSincroData_mh& pool, std::function<void(int32_t)> antesDeLaTanda)
    : trabajo_(std::move(antesDeLaTanda)), pool_(&pool) {}

void TEjecutorCorrida::Tanda(int32_t paso) {
  if (trabajo_) trabajo_(paso);
  if (pool_ != nullptr) pool_->dst_HacerTareas(true, paso, -1);
}

bool TEjecutorCorrida::Error() const { return pool_ != nullptr && pool_->error(); }
