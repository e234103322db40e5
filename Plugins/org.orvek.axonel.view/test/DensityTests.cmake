# Tests of the colouring, colours-from-file, density map and region conversion entries and of the
# density filter; included by the plug-in's tests.
axonel_test(AxonelDensityFilterTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TractDensityImageFilterTest.cpp
  LIBS org_orvek_axonel_view GTest::gtest_main)
if(TARGET AxonelDensityFilterTests)
  target_include_directories(AxonelDensityFilterTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src/internal)
endif()

axonel_test(AxonelColorAndMapActionTests GUI
  SOURCES ${PROJECT_SOURCE_DIR}/Modules/OrvekCommon/test/OrvekGuiTestMain.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ColoringActionsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LoadTextActionTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MapActionsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RegionConversionsTest.cpp
  LIBS org_orvek_axonel_view MitkWorkbenchTestingHelpers MitkAppFrameworkTestingHelpers MitkTestingHelpers
       MitkQtWidgetsTestingHelpers Qt6::Widgets)
if(TARGET AxonelColorAndMapActionTests)
  target_include_directories(AxonelColorAndMapActionTests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../src/internal ${_view_form} ${_engine_test}
    ${PROJECT_SOURCE_DIR}/Modules/TractBundle/TractBundle/test ${PROJECT_SOURCE_DIR}/Modules/OrvekCommon/test)
  add_dependencies(AxonelColorAndMapActionTests ${_program_plugins})
endif()
