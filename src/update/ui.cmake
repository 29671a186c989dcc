# The update window (Qt Widgets), apart from the checker so the checker and
# its tests need no GUI.
add_library(kestrova_update_ui STATIC ${CMAKE_CURRENT_LIST_DIR}/TFrmUpdate.cpp)
set_target_properties(kestrova_update_ui PROPERTIES AUTOMOC ON)
target_include_directories(kestrova_update_ui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrova_update_ui PUBLIC kestrova_update Qt6::Widgets)
