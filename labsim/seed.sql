-- Demo data of the laboratory KORVID. Deterministic: the same file every time.
--
-- Demo passwords (stored below only as Argon2id hashes, salt and cost
-- included, as hash_password() makes them):
--   1001 Anna Berg    anna1001   supervisor, administrator, SCREENING
--   1002 Tom Hill     tom2002    technician, SCREENING (holds rack SCR-0005 at SPAT)
--   1003 Mary O'Neil  o'neil3    technician, SCREENING (password with a single quote)
--   1004 Carl Weber   carl4004   technician, WEIGHING
--   1005 Dan Price    dan5005    dismissed: refused
--   1006 Eva Lund     eva6006    supervisor, WEIGHING
--   1007 Frank Moss   frank7007  laboratory manager, administrator
--   1008 Gina Ross    gina8008   technician without a functional group
--   2001 Hans Otto    hans2001   employee of another laboratory (OTHERLAB): refused for KORVID
--
-- Racks: SCR-0001 .. SCR-0012 (test group SCREEN, 20 places, some empty),
-- weighing racks TBN-0001, KF-0001, TANA-0001, TANM-0001, SG-0001, a particle
-- count rack PC-0001. Work orders are 8 digits starting with 0: the sample in
-- place p of SCR-00rr is 041 followed by 5 digits, 4100000 + 20 rr + p
-- (place 1 of SCR-0001 is 04100021).

------------------------------------------------------------------ employees
INSERT INTO pelmo__employees
    (emp_num, lab_code, first_name, last_name, job_desc, func_group, supervisor_id,
     dismissed, is_admin, pw_hash)
VALUES
 (1007, 'KORVID', 'Frank', 'Moss',   'Laboratory Manager',    'MANAGEMENT', NULL, 'N', 1,
  '$argon2id$v=19$m=64,t=1,p=1$CAKrvMIG+KDVT+3NsPbY6g$JAy0w5TTSkNBNVatPaZgFTyyuRPK4Z155kXLnZ3YXgE'),
 (1001, 'KORVID', 'Anna',  'Berg',   'Laboratory Supervisor', 'SCREENING',  1007, 'N', 1,
  '$argon2id$v=19$m=64,t=1,p=1$H1Gpz6SvuPu16fDAaLKL3A$GTR3KrYiXGF/P0Q4UI/Vy2BiIm5r4hWnTfHmTx4p1cg'),
 (1006, 'KORVID', 'Eva',   'Lund',   'Laboratory Supervisor', 'WEIGHING',   1007, 'N', 0,
  '$argon2id$v=19$m=64,t=1,p=1$n71imxkfXtBfZ8Gu09/mBw$IKakIGoRGx3m6e6ocOYwDQg0u+kzfO1ohwoQZY789ak'),
 (1002, 'KORVID', 'Tom',   'Hill',   'Laboratory Technician', 'SCREENING',  1001, 'N', 0,
  '$argon2id$v=19$m=64,t=1,p=1$XROCTMPYuNu8Q3jU+cfoig$fUZRcObgO9s1MpR7BHrKVcHej5+aBX0DgZFHazRybLg'),
 (1003, 'KORVID', 'Mary',  'O''Neil', 'Laboratory Technician', 'SCREENING', 1001, 'N', 0,
  '$argon2id$v=19$m=64,t=1,p=1$UkB+jgfHfxmKGUSkg8WWUA$xwuHNZSzTVG+SwYAVk+1HGSoIsojiffYwkJLUoZCANk'),
 (1004, 'KORVID', 'Carl',  'Weber',  'Laboratory Technician', 'WEIGHING',   1006, 'N', 0,
  '$argon2id$v=19$m=64,t=1,p=1$Ax3ocr/yERYudEtEdyidTA$4Hisv8YxzrvC8frZY/3vMIp7bixwar4+ay6BZNGJw8U'),
 (1005, 'KORVID', 'Dan',   'Price',  'Laboratory Technician', 'SCREENING',  1001, 'Y', 0,
  '$argon2id$v=19$m=64,t=1,p=1$7LOm9wLzaHmgPdnmZLkScQ$ltc490PNa6LnLxQ+UumUWOZK4M/Zf37XY/39JelXVcQ'),
 (1008, 'KORVID', 'Gina',  'Ross',   'Laboratory Technician', NULL,         1006, 'N', 0,
  '$argon2id$v=19$m=64,t=1,p=1$txE18hdzEM+11GN6+FuXsQ$FmQIC89LiHVb4spIgJSGxfhFEfPDGdtn8HxbPK2wVD4'),
 (2001, 'OTHERLAB', 'Hans', 'Otto',  'Laboratory Technician', 'SCREENING',  NULL, 'N', 0,
  '$argon2id$v=19$m=64,t=1,p=1$h+qPDTYSLGFmdPq5Z4VEKA$ucHurRSSnBjFvxxpzfhPwA2ZbEqjzYEAKM6PgwpjUzM');

------------------------------------------------------------------ documents
INSERT INTO sop__documents (DOC_ID, DOC_TYPE, Test_Group, TITLE, REVISION) VALUES
 ('LWI-0107', 'pdf', 'SCREEN;VISUAL;SPAT;', 'Visual screening of used oil samples', 4),
 ('LWI-0112', 'htm', 'KF;',                 'Water by Karl Fischer titration', 2),
 ('LWI-0118', 'pdf', 'TAN Auto;TAN MAN;',   'Total acid number', 3),
 ('LWI-0120', NULL,  'TBN;',                'Total base number (draft, not published)', 1),
 ('LWI-0131', 'pdf', 'PrtCount;PC;',        'Particle count to ISO 4406', 5);

------------------------------------------------------------------ screening racks
INSERT INTO labrack__racks (rack_id, rack_desc, lab_code, test_group, date_created)
WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 12)
SELECT n, printf('SCR-%04d', n), 'KORVID', 'SCREEN',
       datetime('2026-11-20 06:00:00', '+' || n || ' days')
FROM r;

-- Places: rack r, place p (1..20). Racks 4, 8 and 12 are full; elsewhere a
-- place is empty when r + p is a multiple of 9.
CREATE TEMP TABLE seed_places AS
WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 12),
               p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < 20)
SELECT r.n AS rk, p.n AS pos, 4100000 + 20 * r.n + p.n AS lab_id
FROM r, p
WHERE (r.n + p.n) % 9 <> 0 OR r.n % 4 = 0;

INSERT INTO lab__samples
    (lab_id, lab_code, work_order_no, component_code, customer, received_datetime, dopicture)
SELECT lab_id, 'KORVID', printf('0%07d', lab_id),
       CASE (rk + pos) % 6 WHEN 0 THEN 'ENG' WHEN 1 THEN 'HYD' WHEN 2 THEN 'GBX'
                           WHEN 3 THEN 'TRN' WHEN 4 THEN 'DIF' ELSE 'CMP' END,
       CASE rk % 3 WHEN 0 THEN 'Nordic Haulage' WHEN 1 THEN 'Fjord Marine' ELSE 'Kiruna Mining' END,
       CASE WHEN rk = 2 AND pos = 8 THEN NULL
            ELSE datetime('2026-11-20 07:30:00', '+' || rk || ' days', '+' || (pos * 13) || ' minutes') END,
       (rk * pos) % 3
FROM seed_places;

INSERT INTO labrack__rack_positions (rack_id, position, lab_id)
SELECT rk, pos, lab_id FROM seed_places;

-- Run 1 of every screening test. Rack 1 is all outstanding, rack 12 all
-- finished; elsewhere (5 r + p) mod 10 gives 0..6 READY, 7 PENDING, 8..9 DONE.
INSERT INTO lab__lab_tracking
    (lab_id, test_group, run_no, status, priority, desired_weight, emp_num, date_inserted, date_completed)
SELECT lab_id, 'SCREEN', 1,
       CASE WHEN rk = 1 THEN 'READY'
            WHEN rk = 12 THEN CASE WHEN pos % 5 = 0 THEN 'PENDING' ELSE 'DONE' END
            WHEN (5 * rk + pos) % 10 <= 6 THEN 'READY'
            WHEN (5 * rk + pos) % 10 = 7 THEN 'PENDING'
            ELSE 'DONE' END,
       CASE (3 * rk + 7 * pos) % 13 WHEN 0 THEN 'RUSH' WHEN 1 THEN 'CRITICAL' WHEN 2 THEN 'URGENT'
            ELSE 'NORMAL' END,
       CASE WHEN pos % 4 = 0 THEN printf('%d', 20 + 5 * (rk % 3)) ELSE NULL END,
       NULL,
       datetime('2026-11-20 08:00:00', '+' || rk || ' days'),
       NULL
FROM seed_places;

UPDATE lab__lab_tracking
SET emp_num = 1002 + (lab_id % 2),
    date_completed = datetime(date_inserted, '+3 hours')
WHERE test_group = 'SCREEN' AND status <> 'READY';

-- Retests: these samples were screened once (run 1, finished) and wait for
-- a second or third screening.
CREATE TEMP TABLE seed_retests (lab_id INTEGER, runs INTEGER);
INSERT INTO seed_retests (lab_id, runs) VALUES
 (4100022, 2), (4100029, 3), (4100063, 2), (4100086, 2), (4100110, 3), (4100128, 2);

UPDATE lab__lab_tracking
SET status = 'DONE', emp_num = 1003, date_completed = datetime(date_inserted, '+2 hours')
WHERE test_group = 'SCREEN' AND lab_id IN (SELECT lab_id FROM seed_retests);

INSERT INTO lab__lab_tracking
    (lab_id, test_group, run_no, status, priority, desired_weight, test_class, comments, date_inserted)
SELECT t.lab_id, 'SCREEN', 2, CASE WHEN x.runs = 3 THEN 'DONE' ELSE 'READY' END, 'RETEST',
       t.desired_weight, 'REDO', 'Retest requested by supervisor', datetime(t.date_inserted, '+1 days')
FROM lab__lab_tracking t JOIN seed_retests x ON x.lab_id = t.lab_id
WHERE t.test_group = 'SCREEN' AND t.run_no = 1;

INSERT INTO lab__lab_tracking
    (lab_id, test_group, run_no, status, priority, desired_weight, test_class, comments, date_inserted)
SELECT t.lab_id, 'SCREEN', 3, 'READY', 'RETEST', t.desired_weight, 'REDO',
       'Second retest requested by supervisor', datetime(t.date_inserted, '+1 days')
FROM lab__lab_tracking t JOIN seed_retests x ON x.lab_id = t.lab_id
WHERE t.test_group = 'SCREEN' AND t.run_no = 2 AND x.runs = 3;

UPDATE lab__lab_tracking
SET emp_num = 1001, date_completed = datetime(date_inserted, '+4 hours')
WHERE test_group = 'SCREEN' AND run_no = 2 AND status = 'DONE';

-- Screening results: finished runs carry all ten ratings; a PENDING run
-- carries a rating that needs review. Some outstanding runs have their
-- visual check done and wait for the water spot check.
INSERT INTO lab__testgroup_screen
    (lab_id, run_no, APPEARANCE, ODOR, H2O_FREE, H2O_EMUL, DIRT, DEBRIS, SILT, PRECIPITATE,
     BABBITT, WHITE_METAL, STATUS_VISUAL, STATUS_SPAT, STATUS_IMAGE, COMPLETED, emp_num,
     date_updated, date_completed)
SELECT t.lab_id, t.run_no,
       CASE WHEN t.status = 'READY' THEN NULL ELSE 'NORML' END,
       CASE WHEN t.status = 'READY' THEN NULL ELSE 'NORML' END,
       CASE WHEN t.status = 'READY' THEN NULL ELSE 'NEG' END,
       CASE WHEN t.status = 'READY' THEN NULL WHEN t.lab_id % 4 = 0 THEN '0.1%' ELSE 'NEG' END,
       CASE WHEN t.status = 'READY' THEN NULL WHEN t.lab_id % 3 = 0 THEN 'VLITE' ELSE 'NONE' END,
       CASE WHEN t.status = 'READY' THEN NULL ELSE 'NONE' END,
       CASE WHEN t.status = 'READY' THEN NULL WHEN t.status = 'PENDING' THEN 'MODER' ELSE 'NONE' END,
       CASE WHEN t.status = 'READY' THEN NULL ELSE 'NONE' END,
       CASE WHEN t.status = 'READY' THEN NULL ELSE 'NONE' END,
       CASE WHEN t.status = 'READY' THEN NULL WHEN t.lab_id % 5 = 0 THEN 'LIGHT' ELSE 'NONE' END,
       CASE WHEN t.status = 'READY' THEN -1 ELSE 0 END,
       CASE WHEN t.status = 'READY' THEN -1 ELSE 0 END,
       CASE WHEN t.status = 'READY' THEN -1 ELSE 0 END,
       CASE WHEN t.status = 'READY' THEN 'N' ELSE 'Y' END,
       t.emp_num,
       t.date_completed,
       t.date_completed
FROM lab__lab_tracking t
WHERE t.test_group = 'SCREEN';

-- Visual check done, water spot check outstanding (racks 2 and 3).
UPDATE lab__testgroup_screen
SET APPEARANCE = 'NORML', ODOR = 'NORML', DIRT = 'NONE', DEBRIS = 'NONE', SILT = 'VLITE',
    PRECIPITATE = 'NONE', BABBITT = 'NONE', WHITE_METAL = 'NONE', STATUS_VISUAL = 0,
    emp_num = 1002, date_updated = '2026-11-23 10:15:00'
WHERE run_no = 1
  AND lab_id IN (SELECT p.lab_id FROM labrack__rack_positions p
                 WHERE p.rack_id IN (2, 3) AND p.position IN (2, 3, 4))
  AND lab_id IN (SELECT lab_id FROM lab__lab_tracking
                 WHERE test_group = 'SCREEN' AND run_no = 1 AND status = 'READY');

-- Rack SCR-0005 is held by Tom Hill at the water spot station.
UPDATE labrack__racks
SET curr_user = 1002, curr_station = 'SPAT', date_acquired = '2026-11-25 09:12:00',
    current_rack_status = 'IN USE BY Tom Hill AT SPAT'
WHERE rack_id = 5;

------------------------------------------------------------------ weighing, particle count
-- Racks 21.. for the other test groups; the sample in place p of rack k is
-- 4200000 + 20 k + p with work order 042...
INSERT INTO labrack__racks (rack_id, rack_desc, lab_code, test_group, date_created) VALUES
 (21, 'TBN-0001',  'KORVID', 'TBN',         '2026-11-28 06:00:00'),
 (22, 'KF-0001',   'KORVID', 'KF',          '2026-11-28 06:00:00'),
 (23, 'TANA-0001', 'KORVID', 'TAN Auto',    '2026-11-28 06:00:00'),
 (24, 'TANM-0001', 'KORVID', 'TAN MAN',     '2026-11-28 06:00:00'),
 (25, 'SG-0001',   'KORVID', 'SPECGRAVITY', '2026-11-28 06:00:00'),
 (26, 'PC-0001',   'KORVID', 'PrtCount',    '2026-11-28 06:00:00');

CREATE TEMP TABLE seed_other AS
WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p WHERE n < 12)
SELECT k.rack_id AS rk, p.n AS pos, 4200000 + 20 * k.rack_id + p.n AS lab_id,
       k.test_group AS test_group
FROM labrack__racks k, p
WHERE k.rack_id >= 21
  AND p.n <= CASE k.rack_id WHEN 21 THEN 12 WHEN 22 THEN 10 WHEN 23 THEN 8 ELSE 6 END;

INSERT INTO lab__samples
    (lab_id, lab_code, work_order_no, component_code, customer, received_datetime, dopicture)
SELECT lab_id, 'KORVID', printf('0%07d', lab_id),
       CASE pos % 3 WHEN 0 THEN 'ENG' WHEN 1 THEN 'HYD' ELSE 'GBX' END,
       'Fjord Marine',
       datetime('2026-11-28 07:00:00', '+' || (pos * 11) || ' minutes'),
       0
FROM seed_other;

INSERT INTO labrack__rack_positions (rack_id, position, lab_id)
SELECT rk, pos, lab_id FROM seed_other;

-- Tests: the first three of each weighing rack are weighed already.
INSERT INTO lab__lab_tracking
    (lab_id, test_group, run_no, status, priority, desired_weight, weight, date_inserted)
SELECT lab_id, test_group, 1, 'READY',
       CASE pos % 7 WHEN 3 THEN 'RUSH' WHEN 5 THEN 'URGENT' ELSE 'NORMAL' END,
       CASE test_group WHEN 'TBN' THEN '2.00' WHEN 'KF' THEN '0.50' WHEN 'TAN Auto' THEN '5.0'
                       WHEN 'TAN MAN' THEN '10.0' WHEN 'SPECGRAVITY' THEN '25' ELSE NULL END,
       CASE WHEN test_group <> 'PrtCount' AND pos <= 3 THEN round(1.9 + pos * 0.05, 2) ELSE NULL END,
       '2026-11-28 08:00:00'
FROM seed_other;

INSERT INTO lab__testgroup_tbn (lab_id, run_no, weight)
SELECT lab_id, 1, weight FROM lab__lab_tracking WHERE test_group = 'TBN';
INSERT INTO lab__testgroup_kf (lab_id, run_no, weight)
SELECT lab_id, 1, weight FROM lab__lab_tracking WHERE test_group = 'KF';
INSERT INTO lab__testgroup_tanauto (lab_id, run_no, weight)
SELECT lab_id, 1, weight FROM lab__lab_tracking WHERE test_group = 'TAN Auto';
INSERT INTO lab__testgroup_tanman (lab_id, run_no, weight)
SELECT lab_id, 1, weight FROM lab__lab_tracking WHERE test_group = 'TAN MAN';
INSERT INTO lab__testgroup_SpecGravity (lab_id, run_no, weight)
SELECT lab_id, 1, weight FROM lab__lab_tracking WHERE test_group = 'SPECGRAVITY';

------------------------------------------------------------------ instruments and batches
INSERT INTO labrack__instruments (instrument_id, test_group, description, status, export_dir) VALUES
 ('KF01',  'KF',       'Karl Fischer titrator 1', 'ON',  '/export/kf01'),
 ('KF02',  'KF',       'Karl Fischer titrator 2', 'OFF', '/export/kf02'),
 ('TAN01', 'TAN Auto', 'Autotitrator TAN',        'ON',  '/export/tan01');

INSERT INTO labrack__instrument_batch_log
    (batch_id, batch_name, instrument_id, test_group, lab_code, sample_count, export_dir,
     fileName, Date_Created, Date_Updated, Date_Completed)
VALUES
 (1, 'KF-20261127-01',   'KF01',  'KF',       'KORVID', 2, '/export/kf01',  'KF01_20261127_01.txt',
  '2026-11-27 08:00:00', '2026-11-27 09:30:00', '2026-11-27 11:00:00'),
 (2, 'KF-20261128-01',   'KF01',  'KF',       'KORVID', 3, '/export/kf01',  NULL,
  '2026-11-28 08:30:00', '2026-11-28 08:45:00', NULL),
 (3, 'TANA-20261128-01', 'TAN01', 'TAN Auto', 'KORVID', 2, '/export/tan01', NULL,
  '2026-11-28 09:00:00', '2026-11-28 09:05:00', NULL);

INSERT INTO labrack__instrument_batch_samples (batch_id, position, sample_id, sample_type, weight, emp_num) VALUES
 (1, 1, 'BLANK',   'BLANK',  NULL, NULL),
 (1, 2, '4200441', 'SAMPLE', 0.52, 1004),
 (2, 1, 'BLANK',   'BLANK',  NULL, NULL),
 (2, 2, '4200442', 'SAMPLE', 0.55, 1004),
 (2, 3, '4200443', 'SAMPLE', NULL, NULL),
 (3, 1, '4200461', 'SAMPLE', 2.00, 1004),
 (3, 2, '4200462', 'SAMPLE', NULL, NULL);

UPDATE lab__lab_tracking SET status = 'DONE', emp_num = 1004, date_completed = '2026-11-27 11:00:00'
WHERE lab_id = 4200441 AND test_group = 'KF';
UPDATE lab__testgroup_kf SET result = 0.031, emp_num = 1004, date_completed = '2026-11-27 11:00:00'
WHERE lab_id = 4200441;

DROP TABLE seed_places;
DROP TABLE seed_retests;
DROP TABLE seed_other;
