#pragma once

#include <armadillo>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace velgrane::math {

// Accessor of one component of a vector. It always addresses the element of the vector that
// owns it: vectors rebind their accessors on copy and move, so a copy never reads its source.
template <typename T>
class property {
public:
    explicit property(T* element) : element_(element) {}
    property(const property&) = delete;
    property& operator=(const property&) = delete;

    void set(T value) const { *element_ = value; }
    T get() const { return *element_; }
    T& ref() const { return *element_; }

    operator T() const { return *element_; }
    const property& operator=(T value) const
    {
        *element_ = value;
        return *this;
    }

private:
    T* element_;
};

// Fixed float column of N elements held inside the object, with x, y(, z(, w)) accessors.
template <std::size_t N>
class vector : public arma::Col<float>::template fixed<N> {
    using column = typename arma::Col<float>::template fixed<N>;

public:
    // Elements the list does not reach are 0; a longer list throws std::logic_error.
    vector(std::initializer_list<float> list = {}) : column() { column::operator=(list); }
    vector(const vector& other) : column(static_cast<const column&>(other)) {}
    vector& operator=(const vector& other)
    {
        column::operator=(static_cast<const column&>(other));
        return *this;
    }

protected:
    float* element(std::size_t i) { return this->memptr() + i; }
};

struct float2 : vector<2> {
    property<float> x{element(0)};
    property<float> y{element(1)};

    float2(std::initializer_list<float> list = {}) : vector<2>(list) {}
    float2(const float2& other) : vector<2>(other) {}
    float2& operator=(const float2& other)
    {
        vector<2>::operator=(other);
        return *this;
    }
};

struct float3 : vector<3> {
    property<float> x{element(0)};
    property<float> y{element(1)};
    property<float> z{element(2)};

    float3(std::initializer_list<float> list = {}) : vector<3>(list) {}
    float3(const float3& other) : vector<3>(other) {}
    float3& operator=(const float3& other)
    {
        vector<3>::operator=(other);
        return *this;
    }
};

struct float4 : vector<4> {
    property<float> x{element(0)};
    property<float> y{element(1)};
    property<float> z{element(2)};
    property<float> w{element(3)};

    float4(std::initializer_list<float> list = {}) : vector<4>(list) {}
    float4(const float4& other) : vector<4>(other) {}
    float4& operator=(const float4& other)
    {
        vector<4>::operator=(other);
        return *this;
    }
};

using float2x2 = arma::Mat<float>::fixed<2, 2>;
using float3x3 = arma::Mat<float>::fixed<3, 3>;
using float4x4 = arma::Mat<float>::fixed<4, 4>;

// Flattens vectors into consecutive floats, element by element in list order.
template <typename Vector>
std::vector<float> flatten(const std::vector<Vector>& list)
{
    std::vector<float> out;
    out.reserve(list.size() * Vector::n_elem);
    for (const auto& v : list) {
        out.insert(out.end(), v.memptr(), v.memptr() + v.n_elem);
    }
    return out;
}

} // namespace velgrane::math
