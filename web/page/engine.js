// Which build of a program this browser runs: the SIMD build (`NAME.js`)
// where WebAssembly SIMD validates, else the plain build beside it
// (`NAME-plain.js`, the same frames without SIMD), or none where there is no
// WebAssembly at all. loadProgram puts the chosen script on the page, falls
// back to the plain build should the SIMD one fail to load, calls `failed`
// with the script's name should the plain one fail too, and otherwise calls
// `lacking` with what the browser lacks.
'use strict';

(function () {
  // A module of one function that returns a v128 constant: valid only
  // where the engine has WebAssembly SIMD.
  var simdModule = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // the magic and version 1
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,        // type: () -> v128
    0x03, 0x02, 0x01, 0x00,                          // one function of that type
    0x0a, 0x16, 0x01, 0x14, 0x00,                    // its code, no locals:
    0xfd, 0x0c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // v128.const 0
    0x0b]);                                          // end

  function hasWebAssembly() {
    return typeof WebAssembly === 'object' && WebAssembly !== null &&
           typeof WebAssembly.instantiate === 'function';
  }

  function hasSimd() {
    try {
      return WebAssembly.validate(simdModule);
    } catch (e) {
      return false;
    }
  }

  // The script's name for this browser, or null without WebAssembly.
  window.showProgramScript = function (name) {
    if (!hasWebAssembly()) return null;
    return hasSimd() ? name + '.js' : name + '-plain.js';
  };

  window.loadProgram = function (name, lacking, failed) {
    var script = window.showProgramScript(name);
    if (script === null) {
      lacking('WebAssembly');
      return;
    }
    var add = function (src, onFail) {
      var element = document.createElement('script');
      element.src = src;
      element.async = true;
      element.onerror = onFail;
      document.body.appendChild(element);
    };
    var plain = name + '-plain.js';
    var plainFailed = function () { failed(plain); };
    add(script, script === plain ? plainFailed : function () { add(plain, plainFailed); });
  };
})();
