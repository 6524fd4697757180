#pragma once

#include <armadillo>
#include <cstdint>

// Fixed integer and truth vectors that kernels take as arguments, beside the float vectors and
// matrices of gpu/core/math.h.
namespace velgrane::math {

using int2 = arma::Col<std::int32_t>::fixed<2>;
using int3 = arma::Col<std::int32_t>::fixed<3>;
using int4 = arma::Col<std::int32_t>::fixed<4>;
using uint2 = arma::Col<std::uint32_t>::fixed<2>;
using uint3 = arma::Col<std::uint32_t>::fixed<3>;
using uint4 = arma::Col<std::uint32_t>::fixed<4>;
// Truth vectors: each element 0 or 1; the device receives them as uint vectors.
using bool2 = arma::Col<unsigned char>::fixed<2>;
using bool3 = arma::Col<unsigned char>::fixed<3>;
using bool4 = arma::Col<unsigned char>::fixed<4>;

} // namespace velgrane::math
