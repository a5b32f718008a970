# The Win32 window shell under Wine: included by CMakeLists.txt after enable_testing().

# The Win32 window-shell backend but its WindowShell adapter, its WebView2 host and its answers
# and events for the shell core (which need the portable core and the SDK), and a program that
# starts the way the shell does: loop, main window, webview loader. Its images, menus and tray
# come with the portable parts they show: images and menu trees, and the event bus their clicks
# go to.
file(GLOB QM_SHELL_WIN32_SOURCES CONFIGURE_DEPENDS ${QM_SRC}/shell/win32/*.cpp
  ${QM_SRC}/shell/win32/image/*.cpp ${QM_SRC}/shell/win32/menu/*.cpp
  ${QM_SRC}/shell/win32/tray/*.cpp)
list(FILTER QM_SHELL_WIN32_SOURCES EXCLUDE REGEX
     "/(win32_shell|webview2_[a-z_]+|win32_windows|window_events|file_drop|system_theme)\.cpp$")
add_library(qm_shell_win32 STATIC ${QM_SHELL_WIN32_SOURCES} ${QM_SRC}/shell/window_fit.cpp
  ${QM_SRC}/shell/window_thread_calls.cpp ${QM_SRC}/shell/core/image.cpp
  ${QM_SRC}/shell/core/image_pixels.cpp ${QM_SRC}/shell/core/ico_directory.cpp
  ${QM_SRC}/shell/core/accelerator_text.cpp ${QM_SRC}/shell/core/menu_model.cpp
  ${QM_SRC}/shell/core/menu_events.cpp
  ${QM_SRC}/shell/core/event_bus.cpp ${QM_SRC}/bridge/channel.cpp
  ${QM_SRC}/bridge/resource_table.cpp ${QM_SRC}/web/json_record.cpp)
target_compile_options(qm_shell_win32 PRIVATE ${QM_WARNINGS})
target_link_libraries(qm_shell_win32 PUBLIC qm_windows comctl32 shcore windowscodecs)
# The event bus reads JSON records, which check text with ICU (scripts/windows-deps builds it).
find_library(QM_WINDOWS_ICUUC NAMES icuuc PATHS ${QM_WINDOWS_DEPS}/lib
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_library(QM_WINDOWS_ICUDT NAMES icudt PATHS ${QM_WINDOWS_DEPS}/lib
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
target_include_directories(qm_shell_win32 SYSTEM PRIVATE ${QM_WINDOWS_DEPS}/include)
target_compile_definitions(qm_shell_win32 PRIVATE U_STATIC_IMPLEMENTATION)
target_link_libraries(qm_shell_win32 PUBLIC ${QM_WINDOWS_ICUUC} ${QM_WINDOWS_ICUDT})

add_executable(qm_startup_probe WIN32 startup_probe.cpp ${QM_SRC}/app/fatal.cpp
  ${QM_SRC}/platform/windows/win32/resources/quillmere.rc)
target_include_directories(qm_startup_probe PRIVATE ${QM_ROOT}/icons
  ${QM_SRC}/platform/windows/win32/resources)
target_compile_options(qm_startup_probe PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${QM_WARNINGS}>)
target_link_libraries(qm_startup_probe PRIVATE qm_shell_win32)

add_executable(qm_window_shell_test window_shell_test.cpp image_menu_tray_test.cpp
  test_support.cpp)
target_include_directories(qm_window_shell_test PRIVATE ${QM_ROOT}/tests/core)
target_compile_definitions(qm_window_shell_test PRIVATE QM_SOURCE_DIR="${QM_ROOT}")
target_compile_options(qm_window_shell_test PRIVATE ${QM_WARNINGS})
target_link_libraries(qm_window_shell_test PRIVATE qm_shell_win32 gtest gtest_main)
add_dependencies(qm_window_shell_test qm_startup_probe qm_recorder)

# The shipped program, built whole by the windows preset (tests/windows/run names it).
set(QM_SHELL_PROGRAM "" CACHE FILEPATH "quillmere.exe of the windows preset")

foreach(suite IN ITEMS MessageLoop Windows WebviewLoader StartUp Images Menus Tray)
  add_test(NAME windows_shell_${suite}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/under_wine $<TARGET_FILE:qm_window_shell_test> --gtest_filter=${suite}.*)
  set_tests_properties(windows_shell_${suite} PROPERTIES TIMEOUT 120 LABELS windows
                       ENVIRONMENT "QM_SHELL_PROGRAM=${QM_SHELL_PROGRAM}")
endforeach()
