# The stand-in WebView2 runtime and the webview suites: included by CMakeLists.txt after
# enable_testing(). Needs the restored SDK (scripts/webview2-sdk; tests/windows/run passes it).

set(QM_WEBVIEW2_SDK "" CACHE PATH "The restored WebView2 SDK package (scripts/webview2-sdk)")
set(QM_WEBVIEW2_HEADER ${QM_WEBVIEW2_SDK}/build/native/include/WebView2.h)
if(NOT EXISTS ${QM_WEBVIEW2_HEADER})
  message(FATAL_ERROR "QM_WEBVIEW2_SDK (${QM_WEBVIEW2_SDK}) holds no WebView2 SDK: run "
                      "scripts/webview2-sdk and pass -DQM_WEBVIEW2_SDK=build/windows/webview2")
endif()

# E_NOTIMPL stubs of every interface the stand-in and its client implement, from the header.
set(QM_STANDIN_INTERFACES
  ICoreWebView2_22 ICoreWebView2Frame7 ICoreWebView2Controller4 ICoreWebView2Settings9
  ICoreWebView2Environment15 ICoreWebView2EnvironmentOptions
  ICoreWebView2HttpRequestHeaders ICoreWebView2HttpResponseHeaders
  ICoreWebView2HttpHeadersCollectionIterator ICoreWebView2WebResourceResponse
  ICoreWebView2WebResourceRequest ICoreWebView2WebResourceRequestedEventArgs2
  ICoreWebView2NewWindowRequestedEventArgs3 ICoreWebView2ProcessFailedEventArgs3
  ICoreWebView2NavigationStartingEventArgs3 ICoreWebView2NavigationCompletedEventArgs2
  ICoreWebView2ContentLoadingEventArgs ICoreWebView2DOMContentLoadedEventArgs
  ICoreWebView2SourceChangedEventArgs ICoreWebView2WebMessageReceivedEventArgs2
  ICoreWebView2FrameCreatedEventArgs ICoreWebView2Deferral
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler
  ICoreWebView2NavigationStartingEventHandler ICoreWebView2ContentLoadingEventHandler
  ICoreWebView2SourceChangedEventHandler ICoreWebView2DOMContentLoadedEventHandler
  ICoreWebView2NavigationCompletedEventHandler ICoreWebView2WebMessageReceivedEventHandler
  ICoreWebView2FrameCreatedEventHandler ICoreWebView2FrameChildFrameCreatedEventHandler
  ICoreWebView2FrameWebMessageReceivedEventHandler ICoreWebView2FrameNavigationStartingEventHandler
  ICoreWebView2FrameDestroyedEventHandler ICoreWebView2WebResourceRequestedEventHandler
  ICoreWebView2NewWindowRequestedEventHandler ICoreWebView2ProcessFailedEventHandler
  ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
set(QM_STANDIN_GENERATED ${CMAKE_BINARY_DIR}/standin-generated)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${QM_STANDIN_GENERATED}/webview2_stubs.hpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QM_STANDIN_GENERATED}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/standin/make_stubs.py
          ${QM_WEBVIEW2_HEADER} ${QM_STANDIN_GENERATED}/webview2_stubs.hpp ${QM_STANDIN_INTERFACES}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/standin/make_stubs.py ${QM_WEBVIEW2_HEADER}
  VERBATIM)
add_custom_target(qm_standin_stubs DEPENDS ${QM_STANDIN_GENERATED}/webview2_stubs.hpp)

add_library(qm_webview2_headers INTERFACE)
add_dependencies(qm_webview2_headers qm_standin_stubs)
target_include_directories(qm_webview2_headers INTERFACE
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/include ${CMAKE_CURRENT_SOURCE_DIR}/standin
  ${QM_STANDIN_GENERATED})
target_include_directories(qm_webview2_headers SYSTEM INTERFACE
  ${QM_WEBVIEW2_SDK}/build/native/include ${CMAKE_BINARY_DIR}/host-include)
target_compile_definitions(qm_webview2_headers INTERFACE ${QM_DEFINES})
# The header's own pragmas are MSVC's.
target_compile_options(qm_webview2_headers INTERFACE -Wno-unknown-pragmas)
target_link_libraries(qm_webview2_headers INTERFACE ole32 uuid shlwapi)

# The runtime folder as the loader looks for it: <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll.
set(QM_STANDIN_FOLDER ${CMAKE_BINARY_DIR}/standin-runtime)
add_library(qm_standin_runtime SHARED standin/host.cpp standin/webview.cpp
  standin/environment.cpp standin/version.rc)
set_target_properties(qm_standin_runtime PROPERTIES OUTPUT_NAME EmbeddedBrowserWebView PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${QM_STANDIN_FOLDER}/EBWebView/x64)
target_compile_options(qm_standin_runtime PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${QM_WARNINGS}>)
target_link_libraries(qm_standin_runtime PRIVATE qm_webview2_headers version -static)

# The real loader beside the programs that use it.
add_custom_target(qm_webview2_loader
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${QM_WEBVIEW2_SDK}/build/native/x64/WebView2Loader.dll ${CMAKE_BINARY_DIR}/bin/)

# The stand-in driven through the real loader by a small client of its own.
add_executable(qm_standin_test standin_test.cpp test_support.cpp standin_driver.cpp)
target_compile_options(qm_standin_test PRIVATE ${QM_WARNINGS})
target_link_libraries(qm_standin_test PRIVATE qm_windows qm_webview2_headers gtest gtest_main)
add_dependencies(qm_standin_test qm_standin_runtime qm_webview2_loader)

# The shipped quillmere.exe against the stand-in.
add_executable(qm_shell_webview_test shell_webview_test.cpp test_support.cpp standin_driver.cpp)
target_compile_options(qm_shell_webview_test PRIVATE ${QM_WARNINGS})
target_link_libraries(qm_shell_webview_test PRIVATE qm_windows qm_webview2_headers gtest gtest_main)
add_dependencies(qm_shell_webview_test qm_standin_runtime qm_recorder)

# The registry lookup in a process of its own: the loader loads the DLL from another folder.
foreach(suite IN ITEMS Engine Lookup)
  add_test(NAME windows_standin_${suite} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/under_wine
           $<TARGET_FILE:qm_standin_test> --gtest_filter=${suite}.*)
  set_tests_properties(windows_standin_${suite} PROPERTIES TIMEOUT 180 LABELS windows
    ENVIRONMENT "QM_STANDIN_FOLDER=${QM_STANDIN_FOLDER}")
endforeach()
add_test(NAME windows_shell_webview COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/under_wine
         $<TARGET_FILE:qm_shell_webview_test>)
set_tests_properties(windows_shell_webview PROPERTIES TIMEOUT 600 LABELS windows
  ENVIRONMENT "QM_STANDIN_FOLDER=${QM_STANDIN_FOLDER};QM_SHELL_PROGRAM=${QM_SHELL_PROGRAM}")

# The core command table, row by row, against the shipped quillmere.exe.
add_executable(qm_core_commands_test core_commands_test.cpp test_support.cpp standin_driver.cpp)
target_compile_options(qm_core_commands_test PRIVATE ${QM_WARNINGS})
target_link_libraries(qm_core_commands_test PRIVATE qm_windows qm_webview2_headers shcore gtest
  gtest_main)
add_dependencies(qm_core_commands_test qm_standin_runtime qm_recorder)
add_test(NAME windows_core_commands COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/under_wine
         $<TARGET_FILE:qm_core_commands_test>)
set_tests_properties(windows_core_commands PROPERTIES TIMEOUT 300 LABELS windows
  ENVIRONMENT "QM_STANDIN_FOLDER=${QM_STANDIN_FOLDER};QM_SHELL_PROGRAM=${QM_SHELL_PROGRAM};QM_CORE_COMMANDS=${QM_ROOT}/tests/core_commands")
