# Every toolkit comes from Debian's packages (see scripts/setup).
find_package(ITK 5.2 REQUIRED COMPONENTS
  ITKCommon ITKIOImageBase ITKIONIFTI ITKIONRRD ITKIOMeta ITKImageIntensity
  ITKImageFilterBase ITKThresholding ITKMathematicalMorphology ITKBinaryMathematicalMorphology
  ITKTransform ITKImageGrid ITKImageFunction ITKSpatialObjects)
include(${ITK_USE_FILE})
# ITK's GDCM image IO, for the DICOM image export of the imaging file-services module alone:
# that module links the library and registers the IO factory itself, so no other target
# gains a DICOM image IO.
if(NOT TARGET ITKIOGDCM)
  message(FATAL_ERROR "ITK's GDCM image IO (ITKIOGDCM) is missing")
endif()
set(AXONEL_ITK_GDCM_LIBRARIES ITKIOGDCM)

set(AXONEL_VTK_COMPONENTS
  CommonCore CommonDataModel CommonExecutionModel CommonMath CommonTransforms
  CommonComputationalGeometry CommonMisc FiltersCore FiltersGeneral FiltersSources
  FiltersModeling FiltersExtraction FiltersGeometry FiltersHybrid ImagingCore ImagingGeneral ImagingStencil
  IOCore IOLegacy IOXML IOImage IOGeometry RenderingCore RenderingOpenGL2 RenderingUI RenderingAnnotation
  RenderingFreeType InteractionStyle InteractionWidgets)
find_package(VTK REQUIRED COMPONENTS ${AXONEL_VTK_COMPONENTS})

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets OpenGL OpenGLWidgets Concurrent Network Test)
set(CMAKE_AUTOMOC_PATH_PREFIX OFF)

find_package(DCMTK CONFIG QUIET)
find_package(tinyxml2 REQUIRED)
find_package(Boost REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenMP REQUIRED COMPONENTS CXX)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(Threads REQUIRED)

if(AXONEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(AXONEL_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
