# Tests of the density maps, colouring and conversion actions; included by the plug-in's tests.
# Until the plug-in library exists, the filter's source is compiled into its test.
if(TARGET org_orvek_axonel_view)
  set(_density_filter_libs org_orvek_axonel_view)
  set(_density_filter_sources "")
else()
  set(_density_filter_libs TractBundle MitkCore)
  set(_density_filter_sources ${CMAKE_CURRENT_LIST_DIR}/../src/internal/itkTractDensityImageFilter.cpp)
endif()

axonel_test(AxonelDensityFilterTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TractDensityImageFilterTest.cpp ${_density_filter_sources}
  LIBS ${_density_filter_libs} GTest::gtest_main)
if(TARGET AxonelDensityFilterTests)
  target_include_directories(AxonelDensityFilterTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src/internal)
endif()
