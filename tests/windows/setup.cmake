# The Windows packages under Wine (setup_test.py): the test build's setup programs of this version
# and the next, made by tests/windows/run with scripts/package --windows, installed, started,
# updated through the page and removed. Skips when they are not given.
set(QM_SETUP_OLD "" CACHE FILEPATH "Quillmere-<version>-installer.exe of the test build")
set(QM_SETUP_NEW "" CACHE FILEPATH "the same for the next version")
set(QM_TOOL "" CACHE FILEPATH "quillmere-tool of the Linux build, for the update manifest")
set(QM_MSI_OLD "" CACHE FILEPATH "Quillmere-<version>-x64.msi of the test build")
set(QM_MSI_NEW "" CACHE FILEPATH "the same for the next version")
# Installs an MSI package with the basic interface and prints the message boxes it shows.
add_executable(qm_msi_messages msi_messages.cpp)
target_compile_options(qm_msi_messages PRIVATE ${QM_WARNINGS})
target_compile_definitions(qm_msi_messages PRIVATE ${QM_DEFINES})
target_link_options(qm_msi_messages PRIVATE -municode)
target_link_libraries(qm_msi_messages PRIVATE msi)
add_test(NAME windows_setup COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/setup_test.py)
set_tests_properties(windows_setup PROPERTIES TIMEOUT 1200 LABELS windows
  ENVIRONMENT "QM_STANDIN_FOLDER=${QM_STANDIN_FOLDER};QM_SETUP_OLD=${QM_SETUP_OLD};QM_SETUP_NEW=${QM_SETUP_NEW};QM_TOOL=${QM_TOOL};QM_MSI_OLD=${QM_MSI_OLD};QM_MSI_NEW=${QM_MSI_NEW};QM_MSI_MESSAGES=$<TARGET_FILE:qm_msi_messages>")
