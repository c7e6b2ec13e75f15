// The zone users' cases (access in the zone, profile variables) on the
// zone hierarchy program's fixture ZoneHierSamba, included by
// zonehier_samba_test.cpp after the fixture.
