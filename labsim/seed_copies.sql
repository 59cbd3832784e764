-- A laboratory K times the demo's size: the demo's racks, their samples,
-- tests and results made again K - 1 times, each copy as seed.sql makes the
-- first. Runs right after seed.sql, in its transaction, with the temp table
-- seed_scale (copies INTEGER) holding K. Employees, documents, instruments
-- and batches are not copied.
--
-- Copy c (1 .. K - 1) of screening rack SCR-00nn is SCR-%04d of nn + 12 c
-- (copy 1 of SCR-0001 is SCR-0013), as if the seed had made racks 1 .. 12 K;
-- its samples are numbered as the seed numbers rack nn + 12 c (4100000 +
-- 20 (nn + 12 c) + p). Copy c of TBN-0001 (and the other weighing and
-- particle count racks) is TBN-%04d of 1 + c, its samples those of rack k +
-- 6 c (4200000 + 20 (k + 6 c) + p). A rack's id is the demo's plus 100 c.
-- Work orders stay 8 digits up to K = 400.

CREATE TEMP TABLE seed_copy_numbers AS
WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n + 1 < (SELECT copies FROM seed_scale))
SELECT n AS copy FROM c WHERE n < (SELECT copies FROM seed_scale);

CREATE TEMP TABLE seed_copy_racks AS
SELECT r.rack_id AS old_id,
       r.rack_id + 100 * c.copy AS new_id,
       CASE WHEN r.test_group = 'SCREEN' THEN printf('SCR-%04d', r.rack_id + 12 * c.copy)
            ELSE substr(r.rack_desc, 1, length(r.rack_desc) - 4) || printf('%04d', 1 + c.copy) END AS new_desc,
       CASE WHEN r.test_group = 'SCREEN' THEN 240 ELSE 120 END * c.copy AS lab_offset
FROM labrack__racks r, seed_copy_numbers c
WHERE r.rack_id <= 26;

INSERT INTO labrack__racks
    (rack_id, rack_desc, lab_code, test_group, current_rack_status, curr_user, curr_station,
     date_acquired, date_created)
SELECT k.new_id, k.new_desc, r.lab_code, r.test_group, r.current_rack_status, r.curr_user,
       r.curr_station, r.date_acquired, r.date_created
FROM seed_copy_racks k JOIN labrack__racks r ON r.rack_id = k.old_id;

CREATE TEMP TABLE seed_copy_samples AS
SELECT p.lab_id AS old_id, p.lab_id + k.lab_offset AS new_id, k.new_id AS rack_id, p.position AS position
FROM seed_copy_racks k JOIN labrack__rack_positions p ON p.rack_id = k.old_id;

INSERT INTO lab__samples
    (lab_id, lab_code, work_order_no, component_code, customer, received_datetime, dopicture)
SELECT m.new_id, s.lab_code, printf('0%07d', m.new_id), s.component_code, s.customer,
       s.received_datetime, s.dopicture
FROM seed_copy_samples m JOIN lab__samples s ON s.lab_id = m.old_id;

INSERT INTO labrack__rack_positions (rack_id, position, lab_id)
SELECT rack_id, position, new_id FROM seed_copy_samples;

INSERT INTO lab__lab_tracking
    (lab_id, test_group, run_no, status, priority, desired_weight, weight, test_class, test_action,
     comments, emp_num, date_inserted, date_completed)
SELECT m.new_id, t.test_group, t.run_no, t.status, t.priority, t.desired_weight, t.weight, t.test_class,
       t.test_action, t.comments, t.emp_num, t.date_inserted, t.date_completed
FROM seed_copy_samples m JOIN lab__lab_tracking t ON t.lab_id = m.old_id;

INSERT INTO lab__testgroup_screen
    (lab_id, run_no, APPEARANCE, ODOR, H2O_FREE, H2O_EMUL, DIRT, DEBRIS, SILT, PRECIPITATE,
     BABBITT, WHITE_METAL, STATUS_VISUAL, STATUS_SPAT, STATUS_IMAGE, COMPLETED, emp_num,
     date_updated, date_completed)
SELECT m.new_id, x.run_no, x.APPEARANCE, x.ODOR, x.H2O_FREE, x.H2O_EMUL, x.DIRT, x.DEBRIS, x.SILT,
       x.PRECIPITATE, x.BABBITT, x.WHITE_METAL, x.STATUS_VISUAL, x.STATUS_SPAT, x.STATUS_IMAGE,
       x.COMPLETED, x.emp_num, x.date_updated, x.date_completed
FROM seed_copy_samples m JOIN lab__testgroup_screen x ON x.lab_id = m.old_id;

INSERT INTO lab__testgroup_tbn (lab_id, run_no, weight, result, emp_num, date_completed)
SELECT m.new_id, x.run_no, x.weight, x.result, x.emp_num, x.date_completed
FROM seed_copy_samples m JOIN lab__testgroup_tbn x ON x.lab_id = m.old_id;
INSERT INTO lab__testgroup_kf (lab_id, run_no, weight, result, emp_num, date_completed)
SELECT m.new_id, x.run_no, x.weight, x.result, x.emp_num, x.date_completed
FROM seed_copy_samples m JOIN lab__testgroup_kf x ON x.lab_id = m.old_id;
INSERT INTO lab__testgroup_tanauto (lab_id, run_no, weight, result, emp_num, date_completed)
SELECT m.new_id, x.run_no, x.weight, x.result, x.emp_num, x.date_completed
FROM seed_copy_samples m JOIN lab__testgroup_tanauto x ON x.lab_id = m.old_id;
INSERT INTO lab__testgroup_tanman (lab_id, run_no, weight, result, emp_num, date_completed)
SELECT m.new_id, x.run_no, x.weight, x.result, x.emp_num, x.date_completed
FROM seed_copy_samples m JOIN lab__testgroup_tanman x ON x.lab_id = m.old_id;
INSERT INTO lab__testgroup_SpecGravity (lab_id, run_no, weight, result, emp_num, date_completed)
SELECT m.new_id, x.run_no, x.weight, x.result, x.emp_num, x.date_completed
FROM seed_copy_samples m JOIN lab__testgroup_SpecGravity x ON x.lab_id = m.old_id;
INSERT INTO lab__testgroup_prtcount
    (lab_id, run_no, instrument_id, file_name, method, sample_volume, factor_volume,
     pc2m, pc5m, pc15m, pc25m, pc50m, pc100m, pc200m, emp_num, date_completed)
SELECT m.new_id, x.run_no, x.instrument_id, x.file_name, x.method, x.sample_volume, x.factor_volume,
       x.pc2m, x.pc5m, x.pc15m, x.pc25m, x.pc50m, x.pc100m, x.pc200m, x.emp_num, x.date_completed
FROM seed_copy_samples m JOIN lab__testgroup_prtcount x ON x.lab_id = m.old_id;

DROP TABLE seed_copy_numbers;
DROP TABLE seed_copy_racks;
DROP TABLE seed_copy_samples;
DROP TABLE seed_scale;
