-- The laboratory's outstanding work: the view every rack listing and count
-- reads, and the counts kept of it so the priority buttons and the counts
-- per test group cost the same however many racks the laboratory holds.
--
-- Run after schema.sql when a file is made, and on a file made before the
-- counts were kept (as it is opened): it replaces the view and the index
-- the listings need and fills the counts from the rows already there. A
-- file made before holds no trigger, table or view of these names but the
-- view, which it drops.

DROP VIEW IF EXISTS labrack__outstanding_tests;
DROP INDEX IF EXISTS lab__lab_tracking_group;
-- The outstanding (READY) tests, of one group or of all: where every rack
-- listing and count starts.
CREATE INDEX IF NOT EXISTS lab__lab_tracking_status ON lab__lab_tracking(status, test_group);
-- The outstanding tests of one sample: where the counts below are made
-- again when a sample changes. (Without statistics the planner would take
-- the index above as readily as the key, and read every outstanding test.)
CREATE INDEX IF NOT EXISTS lab__lab_tracking_sample_status ON lab__lab_tracking(lab_id, status);

-- Outstanding (READY) tests with the rack place their sample sits in and
-- what the station queries filter on: a retest is a run above 1 (or a test
-- marked RETEST), the check states of a screening run, whether the group
-- weighs its samples and whether the weight was entered.
-- The joins go from the outstanding tests to their places and racks, in
-- that order whatever the planner's statistics say (CROSS JOIN keeps
-- SQLite to the order written): a listing then reads the outstanding work
-- and no rack without any, and never searches the tests again for each
-- rack.
CREATE VIEW labrack__outstanding_tests AS
SELECT r.rack_id          AS rack_id,
       r.rack_desc        AS rack_desc,
       r.lab_code         AS lab_code,
       r.test_group       AS rack_test_group,
       p.position         AS position,
       t.lab_id           AS lab_id,
       t.test_group       AS test_group,
       t.run_no           AS run_no,
       t.priority         AS priority,
       CASE WHEN t.run_no > 1 OR t.priority = 'RETEST' THEN 1 ELSE 0 END AS is_retest,
       sc.STATUS_VISUAL   AS status_visual,
       sc.STATUS_SPAT     AS status_spat,
       CASE WHEN g.weight_table IS NOT NULL THEN 1 ELSE 0 END AS weight_required,
       CASE WHEN t.weight IS NOT NULL THEN 1 ELSE 0 END AS is_weighed
FROM lab__lab_tracking t
CROSS JOIN labrack__rack_positions p ON p.lab_id = t.lab_id
CROSS JOIN labrack__racks r ON r.rack_id = p.rack_id
LEFT JOIN lab__testgroup_screen sc ON sc.lab_id = t.lab_id AND sc.run_no = t.run_no
LEFT JOIN lab__test_groups g ON g.test_group = t.test_group
WHERE t.status = 'READY';

------------------------------------------------------------------ kept counts
-- The outstanding tests in each rack place, with what the listings filter
-- on (own_group: the test is of the rack's own group; spat_out,
-- visual_out: the listings' "check outstanding" filters): one row for each
-- row of the view. Written only by the triggers below, in the transaction
-- of the change: whenever a sample's tests, results or places change, its
-- rows are made again from the view.
CREATE TABLE labrack__outstanding_work (
    rack_id          INTEGER NOT NULL,
    lab_id           INTEGER NOT NULL,
    lab_code         TEXT    NOT NULL COLLATE NOCASE,
    test_group       TEXT    NOT NULL COLLATE NOCASE,
    own_group        INTEGER NOT NULL,
    weight_required  INTEGER NOT NULL,
    is_weighed       INTEGER NOT NULL,
    is_retest        INTEGER NOT NULL,
    priority         TEXT    NOT NULL COLLATE NOCASE,
    spat_out         INTEGER NOT NULL,
    visual_out       INTEGER NOT NULL
);
CREATE INDEX labrack__outstanding_work_rack ON labrack__outstanding_work(rack_id);
CREATE INDEX labrack__outstanding_work_sample ON labrack__outstanding_work(lab_id);

-- The rows labrack__outstanding_work holds, as the tables hold them now.
CREATE VIEW labrack__outstanding_work_fresh AS
SELECT o.rack_id                         AS rack_id,
       o.lab_id                          AS lab_id,
       o.lab_code                        AS lab_code,
       o.test_group                      AS test_group,
       o.test_group = o.rack_test_group  AS own_group,
       o.weight_required                 AS weight_required,
       o.is_weighed                      AS is_weighed,
       o.is_retest                       AS is_retest,
       o.priority                        AS priority,
       coalesce(coalesce(o.status_spat, CASE WHEN o.test_group = 'SCREEN' THEN -1 END) = -1, 0)   AS spat_out,
       coalesce(coalesce(o.status_visual, CASE WHEN o.test_group = 'SCREEN' THEN -1 END) = -1, 0) AS visual_out
FROM labrack__outstanding_tests o;

-- TBL_TestGroup_Count's answer per laboratory: the outstanding tests of a
-- group, weighed or not, and the samples and racks they are in.
CREATE TABLE labrack__outstanding_group_counts (
    lab_code         TEXT    NOT NULL COLLATE NOCASE,
    test_group       TEXT    NOT NULL COLLATE NOCASE,
    is_weighed       INTEGER NOT NULL,
    weight_required  INTEGER NOT NULL,
    tests            INTEGER NOT NULL,
    samples          INTEGER NOT NULL,
    racks            INTEGER NOT NULL,
    PRIMARY KEY (lab_code, test_group, is_weighed, weight_required)
);

-- get_rack_priority's answer per laboratory: for each choice of its
-- filters (a cell), the racks holding a test that passes them.
--   own_group 1: tests of their rack's own group (test_group ''); 0: tests
--                of test_group
--   spat, visual 1: only tests whose check is outstanding; 0: any
--   weight 0: any test; 1: tests of weighed groups; 2, 3: of those, the
--                unweighed (2) or weighed (3) ones
--   word: the priority button (RETEST, RUSH, URGENT, CRITICAL)
CREATE TABLE labrack__outstanding_priority_counts (
    lab_code    TEXT    NOT NULL COLLATE NOCASE,
    own_group   INTEGER NOT NULL,
    test_group  TEXT    NOT NULL COLLATE NOCASE,
    spat        INTEGER NOT NULL,
    visual      INTEGER NOT NULL,
    weight      INTEGER NOT NULL,
    word        TEXT    NOT NULL,
    racks       INTEGER NOT NULL,
    PRIMARY KEY (lab_code, own_group, test_group, spat, visual, weight, word)
);

-- Every cell of labrack__outstanding_priority_counts but its laboratory
-- and group: the choices a call can make.
CREATE TABLE labrack__priority_cells (
    own_group  INTEGER NOT NULL,
    spat       INTEGER NOT NULL,
    visual     INTEGER NOT NULL,
    weight     INTEGER NOT NULL,
    word       TEXT    NOT NULL,
    PRIMARY KEY (word, own_group, spat, visual, weight)
);
INSERT INTO labrack__priority_cells (own_group, spat, visual, weight, word)
SELECT o.v, s.v, v.v, w.v, p.word
FROM (SELECT 0 AS v UNION ALL SELECT 1) o,
     (SELECT 0 AS v UNION ALL SELECT 1) s,
     (SELECT 0 AS v UNION ALL SELECT 1) v,
     (SELECT 0 AS v UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3) w,
     (SELECT 'RETEST' AS word UNION ALL SELECT 'RUSH' UNION ALL SELECT 'URGENT' UNION ALL SELECT 'CRITICAL') p;

-- A row of labrack__outstanding_work enters the group counts, and the
-- priority counts of every cell it passes; a sample or rack counts once
-- per cell however many of its rows pass it.
CREATE TRIGGER labrack__outstanding_work_counted_in AFTER INSERT ON labrack__outstanding_work
BEGIN
    INSERT INTO labrack__outstanding_group_counts
        (lab_code, test_group, is_weighed, weight_required, tests, samples, racks)
    VALUES (NEW.lab_code, NEW.test_group, NEW.is_weighed, NEW.weight_required, 1,
            NOT EXISTS (SELECT 1 FROM labrack__outstanding_work s
                        WHERE s.lab_id = NEW.lab_id AND s.rowid <> NEW.rowid AND s.lab_code = NEW.lab_code
                          AND s.test_group = NEW.test_group AND s.is_weighed = NEW.is_weighed
                          AND s.weight_required = NEW.weight_required),
            NOT EXISTS (SELECT 1 FROM labrack__outstanding_work s
                        WHERE s.rack_id = NEW.rack_id AND s.rowid <> NEW.rowid AND s.lab_code = NEW.lab_code
                          AND s.test_group = NEW.test_group AND s.is_weighed = NEW.is_weighed
                          AND s.weight_required = NEW.weight_required))
    ON CONFLICT DO UPDATE SET tests = tests + excluded.tests,
                              samples = samples + excluded.samples,
                              racks = racks + excluded.racks;

    INSERT INTO labrack__outstanding_priority_counts
        (lab_code, own_group, test_group, spat, visual, weight, word, racks)
    SELECT NEW.lab_code, c.own_group, CASE c.own_group WHEN 1 THEN '' ELSE NEW.test_group END,
           c.spat, c.visual, c.weight, c.word, 1
    FROM labrack__priority_cells c
    WHERE c.word IN (CASE WHEN NEW.is_retest = 1 THEN 'RETEST' END, upper(NEW.priority))
      AND (c.own_group = 0 OR NEW.own_group = 1)
      AND (c.spat = 0 OR NEW.spat_out = 1)
      AND (c.visual = 0 OR NEW.visual_out = 1)
      AND (c.weight = 0 OR (NEW.weight_required = 1 AND (c.weight = 1 OR c.weight = 2 + NEW.is_weighed)))
      AND ((c.word = 'RETEST' AND NEW.is_retest = 1) OR (c.word <> 'RETEST' AND NEW.priority = c.word))
      AND NOT EXISTS (SELECT 1 FROM labrack__outstanding_work s
                      WHERE s.rack_id = NEW.rack_id AND s.rowid <> NEW.rowid AND s.lab_code = NEW.lab_code
                        AND (c.own_group = 1 OR s.test_group = NEW.test_group)
                        AND (c.own_group = 0 OR s.own_group = 1)
                        AND (c.spat = 0 OR s.spat_out = 1)
                        AND (c.visual = 0 OR s.visual_out = 1)
                        AND (c.weight = 0 OR (s.weight_required = 1 AND (c.weight = 1 OR c.weight = 2 + s.is_weighed)))
                        AND ((c.word = 'RETEST' AND s.is_retest = 1) OR (c.word <> 'RETEST' AND s.priority = c.word)))
    ON CONFLICT DO UPDATE SET racks = racks + 1;
END;

-- And leaves them: a sample or rack leaves a cell's count with the last of
-- its rows that passed it.
CREATE TRIGGER labrack__outstanding_work_counted_out AFTER DELETE ON labrack__outstanding_work
BEGIN
    UPDATE labrack__outstanding_group_counts
    SET tests = tests - 1,
        samples = samples - NOT EXISTS (SELECT 1 FROM labrack__outstanding_work s
                                        WHERE s.lab_id = OLD.lab_id AND s.lab_code = OLD.lab_code
                                          AND s.test_group = OLD.test_group AND s.is_weighed = OLD.is_weighed
                                          AND s.weight_required = OLD.weight_required),
        racks = racks - NOT EXISTS (SELECT 1 FROM labrack__outstanding_work s
                                    WHERE s.rack_id = OLD.rack_id AND s.lab_code = OLD.lab_code
                                      AND s.test_group = OLD.test_group AND s.is_weighed = OLD.is_weighed
                                      AND s.weight_required = OLD.weight_required)
    WHERE lab_code = OLD.lab_code AND test_group = OLD.test_group AND is_weighed = OLD.is_weighed
      AND weight_required = OLD.weight_required;
    DELETE FROM labrack__outstanding_group_counts
    WHERE lab_code = OLD.lab_code AND test_group = OLD.test_group AND is_weighed = OLD.is_weighed
      AND weight_required = OLD.weight_required AND tests = 0;

    UPDATE labrack__outstanding_priority_counts
    SET racks = racks - 1
    WHERE (lab_code, own_group, test_group, spat, visual, weight, word) IN (
        SELECT OLD.lab_code, c.own_group, CASE c.own_group WHEN 1 THEN '' ELSE OLD.test_group END,
               c.spat, c.visual, c.weight, c.word
        FROM labrack__priority_cells c
        WHERE c.word IN (CASE WHEN OLD.is_retest = 1 THEN 'RETEST' END, upper(OLD.priority))
          AND (c.own_group = 0 OR OLD.own_group = 1)
          AND (c.spat = 0 OR OLD.spat_out = 1)
          AND (c.visual = 0 OR OLD.visual_out = 1)
          AND (c.weight = 0 OR (OLD.weight_required = 1 AND (c.weight = 1 OR c.weight = 2 + OLD.is_weighed)))
          AND ((c.word = 'RETEST' AND OLD.is_retest = 1) OR (c.word <> 'RETEST' AND OLD.priority = c.word))
          AND NOT EXISTS (SELECT 1 FROM labrack__outstanding_work s
                          WHERE s.rack_id = OLD.rack_id AND s.lab_code = OLD.lab_code
                            AND (c.own_group = 1 OR s.test_group = OLD.test_group)
                            AND (c.own_group = 0 OR s.own_group = 1)
                            AND (c.spat = 0 OR s.spat_out = 1)
                            AND (c.visual = 0 OR s.visual_out = 1)
                            AND (c.weight = 0 OR (s.weight_required = 1 AND (c.weight = 1 OR c.weight = 2 + s.is_weighed)))
                            AND ((c.word = 'RETEST' AND s.is_retest = 1) OR (c.word <> 'RETEST' AND s.priority = c.word))));
    DELETE FROM labrack__outstanding_priority_counts WHERE lab_code = OLD.lab_code AND racks = 0;
END;

-- What changes a sample's outstanding work: its tests, its screening
-- results, its places, its racks (their laboratory and group) and the test
-- groups (whether one weighs). Each counts the samples it touched again.
-- An INSERT OR REPLACE removes the row it replaces without a delete
-- trigger; the insert trigger counts the same sample (or rack) again, so
-- nothing is left behind.
CREATE TRIGGER lab__lab_tracking_outstanding_in AFTER INSERT ON lab__lab_tracking
BEGIN
    DELETE FROM labrack__outstanding_work WHERE lab_id = NEW.lab_id;
    INSERT INTO labrack__outstanding_work SELECT * FROM labrack__outstanding_work_fresh WHERE lab_id = NEW.lab_id;
END;
CREATE TRIGGER lab__lab_tracking_outstanding_out AFTER DELETE ON lab__lab_tracking
BEGIN
    DELETE FROM labrack__outstanding_work WHERE lab_id = OLD.lab_id;
    INSERT INTO labrack__outstanding_work SELECT * FROM labrack__outstanding_work_fresh WHERE lab_id = OLD.lab_id;
END;
CREATE TRIGGER lab__lab_tracking_outstanding_upd
AFTER UPDATE OF lab_id, test_group, run_no, status, priority, weight ON lab__lab_tracking
WHEN OLD.lab_id IS NOT NEW.lab_id OR OLD.test_group IS NOT NEW.test_group OR OLD.run_no IS NOT NEW.run_no
  OR OLD.status IS NOT NEW.status OR OLD.priority IS NOT NEW.priority OR OLD.weight IS NOT NEW.weight
BEGIN
    DELETE FROM labrack__outstanding_work WHERE lab_id IN (OLD.lab_id, NEW.lab_id);
    INSERT INTO labrack__outstanding_work
    SELECT * FROM labrack__outstanding_work_fresh WHERE lab_id IN (OLD.lab_id, NEW.lab_id);
END;

CREATE TRIGGER lab__testgroup_screen_outstanding_in AFTER INSERT ON lab__testgroup_screen
BEGIN
    DELETE FROM labrack__outstanding_work WHERE lab_id = NEW.lab_id;
    INSERT INTO labrack__outstanding_work SELECT * FROM labrack__outstanding_work_fresh WHERE lab_id = NEW.lab_id;
END;
CREATE TRIGGER lab__testgroup_screen_outstanding_out AFTER DELETE ON lab__testgroup_screen
BEGIN
    DELETE FROM labrack__outstanding_work WHERE lab_id = OLD.lab_id;
    INSERT INTO labrack__outstanding_work SELECT * FROM labrack__outstanding_work_fresh WHERE lab_id = OLD.lab_id;
END;
CREATE TRIGGER lab__testgroup_screen_outstanding_upd
AFTER UPDATE OF lab_id, run_no, STATUS_VISUAL, STATUS_SPAT ON lab__testgroup_screen
WHEN OLD.lab_id IS NOT NEW.lab_id OR OLD.run_no IS NOT NEW.run_no
  OR OLD.STATUS_VISUAL IS NOT NEW.STATUS_VISUAL OR OLD.STATUS_SPAT IS NOT NEW.STATUS_SPAT
BEGIN
    DELETE FROM labrack__outstanding_work WHERE lab_id IN (OLD.lab_id, NEW.lab_id);
    INSERT INTO labrack__outstanding_work
    SELECT * FROM labrack__outstanding_work_fresh WHERE lab_id IN (OLD.lab_id, NEW.lab_id);
END;

-- A place: its sample, and whatever the rack held before in that place (a
-- replaced place leaves no delete trigger behind).
CREATE TRIGGER labrack__rack_positions_outstanding_in AFTER INSERT ON labrack__rack_positions
BEGIN
    DELETE FROM labrack__outstanding_work
    WHERE lab_id = NEW.lab_id
       OR (rack_id = NEW.rack_id
           AND lab_id NOT IN (SELECT p.lab_id FROM labrack__rack_positions p WHERE p.rack_id = NEW.rack_id));
    INSERT INTO labrack__outstanding_work SELECT * FROM labrack__outstanding_work_fresh WHERE lab_id = NEW.lab_id;
END;
CREATE TRIGGER labrack__rack_positions_outstanding_out AFTER DELETE ON labrack__rack_positions
BEGIN
    DELETE FROM labrack__outstanding_work WHERE lab_id = OLD.lab_id;
    INSERT INTO labrack__outstanding_work SELECT * FROM labrack__outstanding_work_fresh WHERE lab_id = OLD.lab_id;
END;
CREATE TRIGGER labrack__rack_positions_outstanding_upd AFTER UPDATE OF rack_id, lab_id ON labrack__rack_positions
WHEN OLD.rack_id IS NOT NEW.rack_id OR OLD.lab_id IS NOT NEW.lab_id
BEGIN
    DELETE FROM labrack__outstanding_work WHERE lab_id IN (OLD.lab_id, NEW.lab_id);
    INSERT INTO labrack__outstanding_work
    SELECT * FROM labrack__outstanding_work_fresh WHERE lab_id IN (OLD.lab_id, NEW.lab_id);
END;

-- A rack: every sample it holds. (A rack that INSERT OR REPLACE removes by
-- its description goes through the delete trigger: labsim's connections
-- run with recursive_triggers on.)
CREATE TRIGGER labrack__racks_outstanding_in AFTER INSERT ON labrack__racks
BEGIN
    DELETE FROM labrack__outstanding_work WHERE rack_id = NEW.rack_id;
    INSERT INTO labrack__outstanding_work
    SELECT * FROM labrack__outstanding_work_fresh
    WHERE lab_id IN (SELECT p.lab_id FROM labrack__rack_positions p WHERE p.rack_id = NEW.rack_id)
      AND rack_id = NEW.rack_id;
END;
CREATE TRIGGER labrack__racks_outstanding_out AFTER DELETE ON labrack__racks
BEGIN
    DELETE FROM labrack__outstanding_work WHERE rack_id = OLD.rack_id;
END;
CREATE TRIGGER labrack__racks_outstanding_upd AFTER UPDATE OF rack_id, lab_code, test_group ON labrack__racks
WHEN OLD.rack_id IS NOT NEW.rack_id OR OLD.lab_code IS NOT NEW.lab_code OR OLD.test_group IS NOT NEW.test_group
BEGIN
    DELETE FROM labrack__outstanding_work WHERE rack_id IN (OLD.rack_id, NEW.rack_id);
    INSERT INTO labrack__outstanding_work
    SELECT * FROM labrack__outstanding_work_fresh
    WHERE lab_id IN (SELECT p.lab_id FROM labrack__rack_positions p WHERE p.rack_id IN (OLD.rack_id, NEW.rack_id))
      AND rack_id IN (OLD.rack_id, NEW.rack_id);
END;

-- A test group that starts or stops weighing (rare: reference data).
CREATE TRIGGER lab__test_groups_outstanding_in AFTER INSERT ON lab__test_groups
BEGIN
    DELETE FROM labrack__outstanding_work WHERE test_group = NEW.test_group;
    INSERT INTO labrack__outstanding_work
    SELECT * FROM labrack__outstanding_work_fresh WHERE test_group = NEW.test_group;
END;
CREATE TRIGGER lab__test_groups_outstanding_out AFTER DELETE ON lab__test_groups
BEGIN
    DELETE FROM labrack__outstanding_work WHERE test_group = OLD.test_group;
    INSERT INTO labrack__outstanding_work
    SELECT * FROM labrack__outstanding_work_fresh WHERE test_group = OLD.test_group;
END;
CREATE TRIGGER lab__test_groups_outstanding_upd AFTER UPDATE OF test_group, weight_table ON lab__test_groups
BEGIN
    DELETE FROM labrack__outstanding_work WHERE test_group IN (OLD.test_group, NEW.test_group);
    INSERT INTO labrack__outstanding_work
    SELECT * FROM labrack__outstanding_work_fresh WHERE test_group IN (OLD.test_group, NEW.test_group);
END;

-- What a file holds already (nothing when it is new).
INSERT INTO labrack__outstanding_work SELECT * FROM labrack__outstanding_work_fresh WHERE true;
