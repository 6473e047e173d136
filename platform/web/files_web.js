// Before the program starts: the music track beside the page is fetched into
// the program's current directory (the root of its in-memory file system),
// where the show opens it by its bare name. A track that cannot be fetched is
// simply not there, and the show runs silently.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  addRunDependency('st_t1.ogg');
  fetch('st_t1.ogg', {cache: 'no-cache'})
    .then(function(response) { return response.ok ? response.arrayBuffer() : null; })
    .then(function(bytes) { if (bytes) FS.writeFile('/st_t1.ogg', new Uint8Array(bytes)); })
    .catch(function() {})
    .finally(function() { removeRunDependency('st_t1.ogg'); });
});
