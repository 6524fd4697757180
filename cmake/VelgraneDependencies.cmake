# Third-party libraries as imported targets. Everything here is installed by scripts/install-deps.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# Armadillo is used header-only for its fixed-size columns: no BLAS or LAPACK behind it.
find_package(Armadillo REQUIRED)
add_library(velgrane_armadillo INTERFACE)
target_include_directories(velgrane_armadillo SYSTEM INTERFACE ${ARMADILLO_INCLUDE_DIRS})
target_compile_definitions(velgrane_armadillo INTERFACE
  ARMA_DONT_USE_WRAPPER ARMA_DONT_USE_BLAS ARMA_DONT_USE_LAPACK ARMA_DONT_USE_OPENMP)

find_package(GTest REQUIRED)
find_package(benchmark QUIET)

find_package(nlohmann_json 3.11 REQUIRED)
find_package(cereal REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc imgcodecs)
find_package(GIF REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenCL REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Charts Test)

# OpenCV's targets are not SYSTEM by default and its headers warn under -Wextra.
add_library(velgrane_opencv INTERFACE)
target_include_directories(velgrane_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(velgrane_opencv INTERFACE opencv_core opencv_imgproc opencv_imgcodecs)

target_compile_definitions(OpenCL::OpenCL INTERFACE CL_TARGET_OPENCL_VERSION=200)

# CUDA is optional: the CUDA program is built only when the toolkit is there.
set(VELGRANE_HAVE_CUDA OFF)
if(NOT VELGRANE_BUILD_CUDA STREQUAL "OFF")
  find_program(VELGRANE_NVCC nvcc HINTS /usr/local/cuda/bin ENV CUDA_PATH PATH_SUFFIXES bin)
  if(VELGRANE_NVCC)
    set(VELGRANE_HAVE_CUDA ON)
  elseif(VELGRANE_BUILD_CUDA STREQUAL "ON")
    message(FATAL_ERROR "VELGRANE_BUILD_CUDA=ON but nvcc was not found")
  else()
    message(STATUS "nvcc not found: VelgraneBenchmarkCUDA is skipped")
  endif()
endif()
