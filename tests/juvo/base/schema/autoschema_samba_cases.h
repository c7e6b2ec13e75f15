// The auto zone's identities, attributes, lookups and filters: TEST_F cases
// of DerivedSchemaSamba (derivedschema_samba_test.cpp), included there.

// The schema factory makes the auto zone's schema for "NULL_AUTO" only.
TEST_F(DerivedSchemaSamba, FactoryMakesTheAutoSchema) {
  std::unique_ptr<vorn::ExtSchema> schema(vorn::ExtSchema::create("NULL_AUTO", "", 1));
  ASSERT_NE(nullptr, dynamic_cast<vorn::AutoSchema*>(schema.get()));
  EXPECT_EQ("NULL_AUTO", schema->getSchemaName());
}
