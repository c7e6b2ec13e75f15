// The loader run's cases against the program's DC; included once by
// samloader_samba_test.cpp inside its anonymous namespace, after its fixture.
