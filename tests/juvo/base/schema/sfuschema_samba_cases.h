// The SFU and null schemas: TEST_F cases of DerivedSchemaSamba
// (derivedschema_samba_test.cpp), included there.
