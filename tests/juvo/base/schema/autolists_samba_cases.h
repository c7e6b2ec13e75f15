// The auto zone's allow lists, scope markers, enumeration across the two
// domains and group member lists: TEST_F cases of DerivedSchemaSamba
// (derivedschema_samba_test.cpp), included there.
