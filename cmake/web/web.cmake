# The page (emscripten): compile options for every library, and the page target that
# links the browser entry into build-web/index.html, index.js and index.wasm.
# Where the page goes: a folder holding nothing else, ready to copy to a static host.
set(ORVANEL_WEB_OUT ${CMAKE_BINARY_DIR} CACHE PATH "Folder the page is written to")
option(ORVANEL_WEB_SIMD "Compile the page with WebAssembly SIMD (the portable vectors become it)" ON)
if(ORVANEL_WEB_SIMD)
  add_compile_options(-msimd128)
endif()

# Only the frames of the main loop's way down to the presenter ever wait for the
# browser, so only they are instrumented to suspend; a name missing here (an inlined or
# renamed function) breaks the page, which the browser test shows.
set(ORVANEL_WEB_SUSPENDING
  "main" "__original_main" "__main_argc_argv" "EntryPoint()" "RenderFrame()"
  "*SoftDevice::Present*" "*WebPresenter::Present*")

function(orvanel_add_web_page target)
  list(JOIN ORVANEL_WEB_SUSPENDING "','" _only)
  set(_page ${CMAKE_SOURCE_DIR}/platform/web/page)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME index SUFFIX ".html"
    RUNTIME_OUTPUT_DIRECTORY ${ORVANEL_WEB_OUT}
    LINK_DEPENDS "${_page}/shell.html;${_page}/page.js")
  target_link_options(${target} PRIVATE
    "SHELL:-s ASYNCIFY=1"
    "SHELL:-s ASYNCIFY_ONLY=['${_only}']"
    "SHELL:-s ENVIRONMENT=web"
    "SHELL:-s MINIFY_HTML=0"
    "SHELL:-s INITIAL_MEMORY=67108864"
    "SHELL:-s ALLOW_MEMORY_GROWTH=1"
    "SHELL:-s EXPORTED_FUNCTIONS=['_main','_malloc','_free','_WebPostMessage','_WebDropFile','_WebAudioPull','_OrvanelTuneIndex']"
    "SHELL:--shell-file ${_page}/shell.html"
    "SHELL:--pre-js ${_page}/page.js")
endfunction()
