// One visitor out of several lambdas, for std::visit over a variant: each alternative finds its overload.
#pragma once

namespace zidivur {

template <class... F>
struct Visitante : F... {
  using F::operator()...;
};
template <class... F>
Visitante(F...) -> Visitante<F...>;

}  // namespace zidivur
