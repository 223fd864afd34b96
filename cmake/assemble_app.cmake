# Copies what ships beside the program into the application folder. The catalogue and pictures are refreshed on
# every build; configurations.xml is copied only when missing, so that a build never overwrites the user's values.
file(MAKE_DIRECTORY ${DST} ${DST}/powershell_scripts ${DST}/images)
if(EXISTS ${SRC}/app_data.xml)
    file(COPY_FILE ${SRC}/app_data.xml ${DST}/app_data.xml ONLY_IF_DIFFERENT)
endif()
if(EXISTS ${SRC}/configurations.xml AND NOT EXISTS ${DST}/configurations.xml)
    file(COPY_FILE ${SRC}/configurations.xml ${DST}/configurations.xml)
endif()
file(GLOB images ${SRC}/images/*.ico ${SRC}/images/*.png ${SRC}/images/*.gif)
foreach(image ${images})
    get_filename_component(name ${image} NAME)
    file(COPY_FILE ${image} ${DST}/images/${name} ONLY_IF_DIFFERENT)
endforeach()
